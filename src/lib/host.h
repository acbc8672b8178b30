// The host proper: start-up and exit, the setup hook, the tray/window/second-launch handlers and
// the app's one command, on top of our shell.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_context.h"
#include "shell.h"

namespace vornax {

inline constexpr std::string_view kQuitId = "quit";
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::size_t kContextThreadStack = 8u * 1024 * 1024;

// Assembles the builder (the five services, the router, the setup hook), builds the context on
// its own thread and runs the application. Returns only when the event loop ended normally;
// every failure ends the process with code 101 after a line on standard error.
void run_application();

// run_application with its collaborators replaceable (tests pass a failing builder or a fake
// backend; the product passes run_context_builder and the GTK backend).
void run_application_with(AppContext (*builder)(), const std::function<std::unique_ptr<shell::Backend>()>& backend);

// Runs `builder` on a thread with a stack of `stack_size` bytes and returns its context. Ends the
// process with code 101 when the thread cannot start or fails.
AppContext build_context_on_thread(AppContext (*builder)(), std::size_t stack_size = kContextThreadStack);

// Setup hook: tray menu and icon (kept in managed state), and the close handler of "main".
shell::Status setup_application(shell::AppHandle& app);

// Decodes a PNG to 8-bit RGBA; nothing on any decoding error.
std::optional<shell::Icon> decode_png_rgba(std::string_view png);
// The context's compiled-in tray image, decoded.
std::optional<shell::Icon> load_tray_icon(const AppContext& context);

void on_tray_menu_event(shell::AppHandle& app, const shell::MenuEvent& event);
void on_tray_icon_event(shell::AppHandle& app, const shell::TrayEvent& event);
// On a close request: hide the window, and quit when no tray icon is shown to bring it back.
void on_main_window_event(shell::AppHandle& app, const shell::Window& window, shell::WindowEvent& event);
void on_second_instance(shell::AppHandle& app, std::vector<std::string> args, std::string cwd);

// The app's command router: takes "update_tray_language" onto the task run time, nothing else.
bool route_app_command(shell::Invoke& invoke);
// Relabels the tray item "quit" in the language `lang`; answers null, or rejects.
void update_tray_language(shell::Invoke invoke);

}  // namespace vornax
