/*
 * Carries calls between the page and the host, and runs the application's life cycle around one
 * shared Core. A page message enters through dispatch, which parses its arguments, on a worker
 * when they are large; route then hands the call to navigator.hid, a named service or the app's
 * router. The answer goes back through a Responder, whose sink is used at most once and runs on
 * the main thread. Builder::run fills the Core, starts services, backend and windows, and takes
 * them down in a fixed order after the loop.
 */
#include <cstdio>
#include <cstdlib>
#include <future>

#include "core.h"

namespace shell {

Expected<MenuItem> make_menu_item(std::string id, std::string text, bool enabled, std::string accelerator) {
  if (id.empty()) return Error{"a menu item needs an id"};
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

Expected<Menu> make_menu(std::vector<MenuItem> items) { return Menu{std::move(items)}; }

// Window operations go straight to the backend on the calling thread; unlike TrayIcon's, they do
// not pass through run_on_main.
Status Window::show() const { return core_->backend->window_op(label_, WindowOp::Show); }
Status Window::hide() const { return core_->backend->window_op(label_, WindowOp::Hide); }
Status Window::unminimize() const { return core_->backend->window_op(label_, WindowOp::Unminimize); }
Status Window::set_focus() const { return core_->backend->window_op(label_, WindowOp::Focus); }
void Window::on_window_event(std::function<void(WindowEvent&)> handler) const {
  core_->backend->set_window_handler(label_, std::move(handler));
}

Status TrayIcon::set_menu(Menu menu) const {
  Status result;
  AppHandle(core_).run_on_main([&] { result = core_->backend->set_tray_menu(id_, menu); });
  return result;
}

bool TrayIcon::is_shown() const {
  bool shown = false;
  AppHandle(core_).run_on_main([&] { shown = core_->backend->tray_shown(id_); });
  return shown;
}

Core& core_of(AppHandle& app) { return *app.core_; }

const vornax::AppContext& AppHandle::context() const { return core_->context; }

std::optional<Window> AppHandle::get_window(std::string_view label) const {
  if (!core_->backend->has_window(label)) return std::nullopt;
  return Window(core_, std::string(label));
}

Expected<TrayIcon> AppHandle::build_tray(TrayConfig config) const {
  // Both closures own the core and go to the backend, which the core owns; the cycle lasts until
  // run resets the backend.
  auto core = core_;
  auto on_menu = [core, h = config.on_menu](const MenuEvent& e) {
    AppHandle app(core);
    if (h) h(app, e);
  };
  auto on_event = [core, h = config.on_event](const TrayEvent& e) {
    AppHandle app(core);
    if (h) h(app, e);
  };
  auto id = core_->backend->create_tray(config, on_menu, on_event);
  if (!id.ok()) return id.error();
  return TrayIcon(core_, id.value());
}

bool AppHandle::request_exit(int code) const {
  // Outside the loop this is false without asking the backend, so a setup hook cannot end the run
  // this way.
  return core_->loop_running && core_->backend->request_exit(code);
}

void AppHandle::spawn(std::function<void()> task) const { core_->tasks.spawn(std::move(task)); }

void AppHandle::set_dialog_language(std::string code) const {
  run_on_main([core = core_, code = std::move(code)] {
    if (core->hid) core->hid->set_language(code);
  });
}

void AppHandle::run_on_main(std::function<void()> fn) const {
  // The main thread must not wait here, since it is the thread that would have to run the posted
  // job.
  if (core_->backend->is_main_thread()) {
    fn();
    return;
  }
  // Shared because std::function needs copyable captures, which a promise is not, and because the
  // job may finish after the caller has given up.
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (!core_->backend->post([fn = std::move(fn), done] {
        fn();
        done->set_value();
      }))
    return;
  // A quit may end the loop before the job runs; the caller must not wait for ever then.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (!core_->loop_running) return;
}

// One value per type: a second put replaces the first, while holders of the earlier shared_ptr
// keep their value alive.
void AppHandle::put_state(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mu);
  core_->state[type] = std::move(value);
}

std::shared_ptr<void> AppHandle::get_state(std::type_index type) const {
  std::lock_guard lock(core_->state_mu);
  auto it = core_->state.find(type);
  return it == core_->state.end() ? nullptr : it->second;
}

// Shared by all copies of a Responder, so an answer through one copy uses up the others.
struct Responder::State {
  std::mutex mu;
  Sink sink;
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

namespace {

// Texts that are not UTF-8 (a device's name can be anything) go out with U+FFFD in their place.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Responder::Sink Responder::take() const {
  std::lock_guard lock(state_->mu);
  Sink s = std::move(state_->sink);
  // A moved-from std::function is in an unspecified state, so it is emptied by hand; later answers
  // then find no sink.
  state_->sink = nullptr;
  return s;
}

void Responder::resolve(Json value) const {
  if (Sink s = take()) s(true, json_text(value));
}

void Responder::resolve(JsonText value) const {
  if (Sink s = take()) s(true, std::move(value.text));
}

void Responder::reject(Json value) const {
  if (Sink s = take()) s(false, json_text(value));
}

namespace {

// A template so that constness follows the caller: string_arg gets a const iterator,
// take_string_arg one it can move from. The iterator points into invoke.payload.
template <typename InvokeT>
auto find_string_arg(InvokeT& invoke, std::string_view name) -> Expected<decltype(invoke.payload.find(""))> {
  const std::string key(name);
  const auto it = invoke.payload.find(key);
  if (it == invoke.payload.end())
    return Error{"invalid args `" + key + "` for command `" + invoke.command + "`: command " + invoke.command +
                 " missing required key " + key};
  if (!it->is_string())
    return Error{"invalid args `" + key + "` for command `" + invoke.command + "`: invalid type: " +
                 std::string(it->type_name()) + ", expected a string"};
  return it;
}

}  // namespace

Expected<std::string> string_arg(const Invoke& invoke, std::string_view name) {
  auto it = find_string_arg(invoke, name);
  if (!it.ok()) return it.error();
  return it.value()->template get<std::string>();
}

Expected<std::string> take_string_arg(Invoke& invoke, std::string_view name) {
  auto it = find_string_arg(invoke, name);
  if (!it.ok()) return it.error();
  // Leaves the key in the payload with a moved-from string, so the argument can be taken only
  // once.
  return std::move(it.value()->template get_ref<std::string&>());
}

// Wraps a sink so that it runs on the main thread, inline or posted. The weak pointer lets a late
// answer be dropped quietly once the core or its backend is gone.
Responder::Sink Core::on_main(Responder::Sink sink) {
  std::weak_ptr<Core> weak = weak_from_this();
  return [weak, sink = std::move(sink)](bool ok, std::string value) {
    auto self = weak.lock();
    if (!self || !self->backend) return;
    if (self->backend->is_main_thread()) {
      sink(ok, std::move(value));
      return;
    }
    self->backend->post([sink, ok, value = std::move(value)]() mutable { sink(ok, std::move(value)); });
  };
}

void Core::dispatch(std::string label, bool local, const std::string& json, Responder::Sink reply) {
  Json message = Json::parse(json, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    Responder(on_main(std::move(reply))).reject("invalid invoke message");
    return;
  }
  const Json args = message.value("args", Json::object());
  // The lane is fixed to "app", so route refuses navigator.hid commands that come in this way.
  // Absent args go on as {}.
  dispatch(std::move(label), local, PageMessage{"app", message["cmd"].get<std::string>(), args.dump()}, std::move(reply));
}

namespace {

// The page nests arguments at most 256 levels deep; the host reads no deeper than this.
constexpr int kMaxArgsDepth = 300;

// The deepest nesting of arrays and objects in a JSON text, counted outside strings; stops early
// once past `limit`.
int json_depth(std::string_view text, int limit) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      // The maximum is stored only when passed: for [{"a":"]"}] it reaches 2, as the quoted
      // bracket is skipped. With a limit of 300, opening level 301 returns 301 at once.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if (c == ']' || c == '}') --depth;
  }
  return deepest;
}

// The arguments as JSON, or a discarded value for a text that is not JSON or nests too deep.
Json read_args(const std::string& text) {
  // Checked on the raw text, so no tree is built for input past the limit; exactly 300 levels
  // still parse.
  if (json_depth(text, kMaxArgsDepth) > kMaxArgsDepth) return Json(Json::value_t::discarded);
  return Json::parse(text, nullptr, false);
}

}  // namespace

void Core::dispatch(std::string label, bool local, PageMessage message, Responder::Sink reply) {
  Responder responder(on_main(std::move(reply)));
  // Large arguments (a file to write) are read on the run time, so the window is not held up
  // while they are; the call then goes on on the main thread.
  constexpr std::size_t kReadAside = 256 * 1024;
  // At 262144 bytes or fewer, or outside the loop, arguments are parsed inline. A larger call
  // takes a detour through a worker, so a smaller one sent later can be routed first.
  if (message.args.size() > kReadAside && loop_running) {
    std::weak_ptr<Core> weak = weak_from_this();
    tasks.spawn([weak, label = std::move(label), local, message = std::move(message), responder]() mutable {
      auto payload = std::make_shared<Json>(read_args(message.args));
      message.args = {};
      auto self = weak.lock();
      if (!self || !self->backend) return;
      self->backend->post([weak, label = std::move(label), local, message = std::move(message), responder, payload]() mutable {
        if (auto core = weak.lock()) core->route(std::move(label), local, std::move(message), std::move(*payload), responder);
      });
    });
    return;
  }
  Json payload = read_args(message.args);
  message.args = {};
  route(std::move(label), local, std::move(message), std::move(payload), responder);
}

void Core::route(std::string label, bool local, PageMessage message, Json payload, Responder responder) {
  if (payload.is_discarded()) {
    responder.reject("invalid invoke arguments: not JSON, or nested deeper than the host reads");
    return;
  }
  if (!payload.is_object()) {
    responder.reject("invalid invoke arguments: expected an object");
    return;
  }
  const bool hid_command = message.command.rfind(hid::kCommandPrefix, 0) == 0;
  // The command prefix and the lane must agree: an hid command in another lane is refused, and any
  // other command in the hid lane counts as not found.
  if (hid_command != (message.lane == "hid")) {
    responder.reject(hid_command ? "command " + message.command + " not allowed outside navigator.hid"
                                 : "command " + message.command + " not found");
    return;
  }
  Invoke invoke{std::move(message.command), std::move(payload), responder, std::move(label), handle()};
  const std::string& cmd = invoke.command;
  // navigator.hid belongs to the web view, not to a plugin: its calls carry their own checks.
  if (hid_command) {
    if (hid) hid->handle(invoke, local);
    else responder.reject(hid::dom_error("NotSupportedError", "WebHID is not available."));
    return;
  }
  if (cmd.rfind("plugin:", 0) == 0) {
    if (auto refusal = context.authority.check(cmd, invoke.window_label, local)) {
      responder.reject(*refusal);
      return;
    }
    const auto bar = cmd.find('|');
    // For plugin:fs|read_file the bar is at 9, so the name is the 2 characters from 7 and the
    // command starts at 10. Without a bar no service matches, and the call is rejected as not
    // found.
    const std::string plugin = cmd.substr(7, bar == std::string::npos ? std::string::npos : bar - 7);
    for (auto& s : services)
      if (s->name() == plugin && bar != std::string::npos) {
        s->handle(std::string_view(cmd).substr(bar + 1), invoke);
        return;
      }
    responder.reject("plugin " + plugin + " not found");
    return;
  }
  // An empty router is tested for first because calling an empty std::function throws.
  if (!router || !router(invoke)) responder.reject("command " + cmd + " not found");
}

Builder::Builder() = default;

Builder& Builder::plugin(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::invoke_handler(CommandRouter router) {
  router_ = std::move(router);
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Expected<int> Builder::run(vornax::AppContext context, std::unique_ptr<Backend> backend) {
  auto core = std::make_shared<Core>();
  core->context = std::move(context);
  core->backend = std::move(backend);
  core->services = std::move(services_);
  core->router = std::move(router_);
  AppHandle app = core->handle();
  for (auto& s : core->services) {
    // Runs before Backend::init: a second launch can leave before any window exists, and the
    // single-instance service already calls watch_fd, which must work at this point.
    const InitOutcome outcome = s->init(app);
    if (outcome.exit_now) return *outcome.exit_now;
  }
  if (Status err = core->backend->init(core->context)) return *err;
  // Without a device source hid stays null, and route answers navigator.hid calls with
  // NotSupportedError.
  if (hid::Platform platform = core->backend->hid_platform(); platform.source) {
    core->hid = std::make_unique<hid::Service>(std::move(platform));
    core->hid->start();
  }
  // Weak, since the backend that receives this sink is itself owned by the core.
  std::weak_ptr<Core> weak = core;
  MessageSink sink = [weak](std::string label, bool local, PageMessage message, Responder::Sink reply) {
    if (auto c = weak.lock()) c->dispatch(std::move(label), local, std::move(message), std::move(reply));
  };
  for (const auto& w : core->context.windows)
    if (w.create)
      if (Status err = core->backend->create_window(w, sink)) return Error{"failed to create window " + w.label + ": " + err->message};
  if (setup_)
    if (Status err = setup_(app)) {
      // The shell's setup-failure report; the process ends here as the run cannot go on.
      std::fprintf(stderr, "error while running the setup hook: %s\n", err->message.c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
  core->loop_running = true;
  const int code = core->backend->run_loop();
  // Cleared before the tasks are stopped: a worker blocked in run_on_main notices within about 50
  // ms and returns, instead of waiting for a job that no loop will run.
  core->loop_running = false;
  // Device readers end before the window and the backend go.
  if (core->hid) core->hid->stop();
  // Tasks may hold a raw Backend pointer, as open_link's does, so they stop before the backend is
  // reset.
  core->tasks.stop();
  for (auto& s : core->services) s->on_exit();
  // Managed values (the tray icon) and the backend's window, tray and fd-watch records hold
  // handles to the core; dropping them lets the core go when the run ends.
  {
    std::lock_guard lock(core->state_mu);
    core->state.clear();
  }
  core->hid.reset();
  core->backend.reset();
  return code;
}

}  // namespace shell
