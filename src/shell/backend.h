// What the shell needs from a windowing toolkit. The GTK/WebKitGTK implementation is in
// gtk_backend.cpp; tests use a recording fake. All calls but post() and launch_uri() come on the
// main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid_service.h"
#include "shell.h"

namespace shell {

enum class WindowOp { Show, Hide, Unminimize, Focus };

// One call of the page: the lane it came on ("app" for every script of the page, "hid" for the
// page's navigator.hid alone), the command, and its arguments as JSON text.
struct PageMessage {
  std::string lane;
  std::string command;
  std::string args;
};

// A page message: the calling window, whether its page is the app's own, the message, and the
// one-shot reply.
using MessageSink = std::function<void(std::string label, bool local, PageMessage message, Responder::Sink reply)>;

class Backend {
 public:
  virtual ~Backend() = default;
  // Toolkit and web context, before any window (the asset scheme is registered here).
  virtual Status init(const vornax::AppContext& context) = 0;
  virtual Status create_window(const vornax::WindowConfig& config, MessageSink sink) = 0;
  virtual bool has_window(std::string_view label) = 0;
  virtual Status window_op(std::string_view label, WindowOp op) = 0;
  virtual void set_window_handler(std::string_view label, std::function<void(WindowEvent&)> handler) = 0;
  virtual Expected<std::uint64_t> create_tray(const TrayConfig& config, std::function<void(const MenuEvent&)> on_menu,
                                              std::function<void(const TrayEvent&)> on_event) = 0;
  virtual Status set_tray_menu(std::uint64_t tray, const Menu& menu) = 0;
  // Whether the user can see the tray icon now (some tray host shows it).
  virtual bool tray_shown(std::uint64_t /*tray*/) { return true; }
  // The desktop's token for the launch that asked to bring a window forward (startup notification
  // or activation); used by the next Focus.
  virtual void set_activation_token(std::string /*token*/) {}
  // Runs the event loop until request_exit; returns the requested code.
  virtual int run_loop() = 0;
  virtual bool request_exit(int code) = 0;
  // Queues `fn` for the main thread; callable from any thread. False once the loop is gone.
  virtual bool post(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
  // Calls `on_ready` on the main thread whenever `fd` is readable.
  virtual void watch_fd(int fd, std::function<void()> on_ready) = 0;
  // Native dialogs over the window labelled `parent` (the caller's); `done` gets the chosen paths
  // (empty on cancel).
  virtual void save_dialog(std::string_view parent, const Json& options,
                           std::function<void(std::optional<std::string>)> done) = 0;
  virtual void open_dialog(std::string_view parent, const Json& options,
                           std::function<void(std::vector<std::string>)> done) = 0;
  // Opens a checked link with the system's handler, without a shell. Called on a worker thread of
  // the task run time (a launch can take a while), never after the run time has stopped.
  virtual Status launch_uri(const std::string& uri) = 0;
  // What WebHID in the page runs on (device source, chooser, grants file); after init. Without
  // a source the page gets no navigator.hid service.
  virtual hid::Platform hid_platform() { return {}; }
};

}  // namespace shell
