// Our desktop web-view shell: an application builder with native services registered by name, a
// command router, a setup hook, windows by label, a tray icon with menus, managed state per type,
// and the invoke channel between the page and the host with a permission check on every call.
// This header carries no GTK type; the backend lives behind it (backend.h).
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_context.h"

namespace shell {

using Json = nlohmann::json;

struct Error {
  std::string message;
};

// Success carries nothing.
using Status = std::optional<Error>;

template <class T>
class Expected {
 public:
  Expected(T value) : v_(std::move(value)) {}
  Expected(Error e) : v_(std::move(e)) {}
  bool ok() const { return v_.index() == 0; }
  T& value() { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::string accelerator;  // empty: none
};

struct Menu {
  std::vector<MenuItem> items;
};

Expected<MenuItem> make_menu_item(std::string id, std::string text, bool enabled, std::string accelerator);
Expected<Menu> make_menu(std::vector<MenuItem> items);

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Down;
};

struct MenuEvent {
  std::string id;
};

struct WindowEvent {
  enum class Kind { CloseRequested, Other } kind = Kind::Other;
  bool prevent_close = false;  // set by a handler of CloseRequested to keep the window
};

struct Icon {
  std::vector<std::uint8_t> rgba;  // rows top to bottom
  unsigned width = 0;
  unsigned height = 0;
};

class Backend;
struct Core;
class AppHandle;
Core& core_of(AppHandle& app);

using MenuHandler = std::function<void(AppHandle&, const MenuEvent&)>;
using TrayHandler = std::function<void(AppHandle&, const TrayEvent&)>;

struct TrayConfig {
  std::string tooltip;
  Menu menu;
  bool menu_on_left_click = true;
  std::optional<Icon> icon;
  MenuHandler on_menu;
  TrayHandler on_event;
};

// A window found by label. Operations report failures; callers may ignore them.
class Window {
 public:
  Window(std::shared_ptr<Core> core, std::string label) : core_(std::move(core)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  Status show() const;
  Status hide() const;
  Status unminimize() const;
  Status set_focus() const;
  void on_window_event(std::function<void(WindowEvent&)> handler) const;

 private:
  std::shared_ptr<Core> core_;
  std::string label_;
};

class TrayIcon {
 public:
  TrayIcon(std::shared_ptr<Core> core, std::uint64_t id) : core_(std::move(core)), id_(id) {}
  std::uint64_t id() const { return id_; }
  // Replaces the tray's menu; the tooltip and icon stay. Safe from any thread.
  Status set_menu(Menu menu) const;
  // Whether some tray host shows the icon now (a StatusNotifierItem host, or an XEmbed tray in
  // which it is embedded). Safe from any thread.
  bool is_shown() const;

 private:
  std::shared_ptr<Core> core_;
  std::uint64_t id_;
};

// The application as handlers and commands see it. Copyable; valid while the app runs.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<Core> core) : core_(std::move(core)) {}

  const vornax::AppContext& context() const;
  std::optional<Window> get_window(std::string_view label) const;
  Expected<TrayIcon> build_tray(TrayConfig config) const;

  // Asks the event loop to end; the run then returns `code`. False when the loop cannot be told.
  bool request_exit(int code) const;
  // Runs `task` on the asynchronous run time (worker threads).
  void spawn(std::function<void()> task) const;
  // Runs `fn` on the main thread and waits for it; runs inline when already there. Gives up
  // without running it once the event loop has ended.
  void run_on_main(std::function<void()> fn) const;
  // The app's language (a code as the tray takes it) for the shell's own dialogs: the device
  // chooser of navigator.hid. Safe from any thread.
  void set_dialog_language(std::string code) const;

  template <class T>
  void manage(T value) const {
    put_state(typeid(T), std::make_shared<T>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(get_state(typeid(T)));
  }

 private:
  friend Core& core_of(AppHandle& app);
  void put_state(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> get_state(std::type_index type) const;
  std::shared_ptr<Core> core_;
};

// A JSON value the host has already written out as text (from a Json, never from the page): an
// answer kept ready, handed on as it is instead of being built and written again for each call.
struct JsonText {
  std::string text;
};

// Answers the page once: resolve or reject with a JSON value. Safe from any thread. The value is
// written out as JSON text here, once, on the answering thread; the sink gets that text.
class Responder {
 public:
  using Sink = std::function<void(bool ok, std::string json)>;
  explicit Responder(Sink sink);
  void resolve(Json value) const;
  void resolve(JsonText value) const;
  void reject(Json value) const;

 private:
  // The sink, once: a second answer finds none.
  Sink take() const;
  struct State;
  std::shared_ptr<State> state_;
};

// One call from the page.
struct Invoke {
  std::string command;
  Json payload;  // always an object
  Responder responder;
  std::string window_label;
  AppHandle app;
};

// Reads the string argument `name`; the error is the shell's argument error for `command`.
Expected<std::string> string_arg(const Invoke& invoke, std::string_view name);
// The same, moved out of the call's arguments (for a file's contents: no copy on the main thread).
Expected<std::string> take_string_arg(Invoke& invoke, std::string_view name);

// Handles the app's own commands: true when it took the call (it answers later, itself).
using CommandRouter = std::function<bool(Invoke&)>;

// What a service's initialisation decides about the process.
struct InitOutcome {
  std::optional<int> exit_now;  // end the process with this code before any window exists
};

// A native service reached by the page as "plugin:<name>|<command>".
class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  virtual InitOutcome init(AppHandle&) { return {}; }
  // Called on the main thread once the event loop has ended.
  virtual void on_exit() {}
  // Answers through invoke.responder; unknown commands are rejected.
  virtual void handle(std::string_view command, Invoke& invoke) = 0;
};

using SetupHook = std::function<Status(AppHandle&)>;

class Builder {
 public:
  Builder();
  Builder& plugin(std::unique_ptr<Service> service);
  Builder& invoke_handler(CommandRouter router);
  Builder& setup(SetupHook hook);

  // Initialises the services, creates the windows, runs the setup hook, then the event loop on the
  // calling thread. The exit code on a normal end (or the one a service's initialisation chose);
  // an error when the app or a window failed to build. A failing setup hook is reported on
  // standard error and ends the process with code 101.
  Expected<int> run(vornax::AppContext context, std::unique_ptr<Backend> backend);

 private:
  std::vector<std::unique_ptr<Service>> services_;
  CommandRouter router_;
  SetupHook setup_;
};

// The GTK/WebKitGTK backend of this machine.
std::unique_ptr<Backend> make_default_backend();

}  // namespace shell
