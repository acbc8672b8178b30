/*
 * Starts the shell application and handles its events. run_application_with registers the
 * services, the command router and the setup hook, has the context built on a separate thread,
 * then hands it to the event loop. The setup hook stores the tray as managed state, which the
 * close handler and the language command look up later and may find missing. The tray menu and a
 * window close without a shown tray both quit through quit_now.
 */
#include "host.h"

#include <png.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "backend.h"
#include "services.h"
#include "tray_labels.h"

namespace vornax {
namespace {

constexpr char kTrayIconWarning[] = "⚠️ 无法加载图标 icons/favicon.png\n";

// std::_Exit runs no atexit handlers or static destructors, so the line is flushed by hand first.
[[noreturn]] void fatal(const char* what, const std::string& why) {
  std::fprintf(stderr, "fatal: %s: %s\n", what, why.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

// Lives on the stack of build_context_on_thread, which joins the thread before reading it. An
// empty result means that the builder threw.
struct ContextJob {
  AppContext (*builder)();
  std::optional<AppContext> result;
};

void* context_thread_body(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), "create-context");
  // An exception leaving a thread's start function would terminate the process. Those caught here
  // leave the result empty for the joining thread to report, except bad_alloc, which aborts.
  try {
    job->result = job->builder();
  } catch (const std::bad_alloc&) {
    std::fputs("memory allocation failed\n", stderr);
    std::abort();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread 'create-context' failed: %s\n", e.what());
  } catch (...) {
    std::fputs("thread 'create-context' failed\n", stderr);
  }
  return nullptr;
}

// The tray menu: its one item "quit" with `label`, enabled, no accelerator.
shell::Expected<shell::Menu> make_quit_menu(std::string_view label) {
  auto item = shell::make_menu_item(std::string(kQuitId), std::string(label), true, "");
  if (!item.ok()) return item.error();
  return shell::make_menu({item.value()});
}

// Ends the program with code 0: through the event loop, or at once when it cannot be told.
void quit_now(shell::AppHandle& app) {
  if (!app.request_exit(0)) {
    std::fflush(nullptr);
    std::exit(0);
  }
}

}  // namespace

AppContext build_context_on_thread(AppContext (*builder)(), std::size_t stack_size) {
  ContextJob job{builder, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  // pthread calls return the error number instead of setting errno, so rc keeps the first failure
  // and goes straight to strerror.
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_body, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  // The join also orders the thread's write to job.result before the read below.
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("error: the generated application context failed during its creation\n", stderr);
    std::fflush(stderr);
    std::_Exit(101);
  }
  return std::move(*job.result);
}

void run_application_with(AppContext (*builder)(), const std::function<std::unique_ptr<shell::Backend>()>& backend) {
  shell::Builder app;
  app.plugin(shell::make_opener_service())
      .plugin(shell::make_single_instance_service(on_second_instance))
      .plugin(shell::make_dialog_service())
      .plugin(shell::make_fs_service())
      .plugin(shell::make_shell_service());
  app.invoke_handler(route_app_command);
  app.setup(setup_application);
  AppContext context = build_context_on_thread(builder);
  auto result = app.run(std::move(context), backend());
  if (!result.ok()) fatal("running the application failed", result.error().message);
  // A nonzero code leaves through std::exit here, so returning to the caller means code 0.
  if (result.value() != 0) std::exit(result.value());
}

std::optional<shell::Icon> decode_png_rgba(std::string_view png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  // Reading the header fills in width and height. The format set afterwards makes libpng convert
  // the pixels to RGBA, 4 bytes each, so a 32 by 32 image needs 4096 bytes.
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  shell::Icon icon;
  icon.width = image.width;
  icon.height = image.height;
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return icon;
}

std::optional<shell::Icon> load_tray_icon(const AppContext& context) { return decode_png_rgba(context.tray_icon_png); }

shell::Status setup_application(shell::AppHandle& app) {
  auto menu = make_quit_menu(kDefaultQuitLabel);
  if (!menu.ok()) return menu.error();
  shell::TrayConfig tray;
  tray.tooltip = app.context().product_name;
  tray.menu = menu.value();
  tray.menu_on_left_click = true;
  tray.on_menu = on_tray_menu_event;
  tray.on_event = on_tray_icon_event;
  tray.icon = load_tray_icon(app.context());
  // A missing icon costs only a warning; setup goes on to build the tray with its menu.
  if (!tray.icon) std::fputs(kTrayIconWarning, stderr);
  auto built = app.build_tray(std::move(tray));
  if (!built.ok()) return built.error();
  // Makes the tray reachable by type through try_state in on_main_window_event and
  // update_tray_language.
  app.manage(built.value());
  if (auto window = app.get_window(kMainWindow)) {
    shell::Window w = *window;
    // The handler outlives this function's locals, so it holds its own copies of app and w; it is
    // mutable because on_main_window_event takes app by non-const reference.
    w.on_window_event([app, w](shell::WindowEvent& e) mutable { on_main_window_event(app, w, e); });
  }
  return std::nullopt;
}

void on_tray_menu_event(shell::AppHandle& app, const shell::MenuEvent& event) {
  if (event.id == kQuitId) quit_now(app);
}

void on_tray_icon_event(shell::AppHandle& app, const shell::TrayEvent& event) {
  if (event.kind != shell::TrayEvent::Kind::Click || event.button != shell::MouseButton::Left) return;
  // The window is restored and shown before it asks for the focus; a failing step does not stop
  // the next.
  if (auto w = app.get_window(kMainWindow)) {
    (void)w->unminimize();
    (void)w->show();
    (void)w->set_focus();
  }
}

void on_main_window_event(shell::AppHandle& app, const shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested) return;
  // Keeps the toolkit from destroying the window, so a later tray click or second launch can show
  // it again.
  event.prevent_close = true;
  (void)window.hide();
  // Hidden with no tray icon in sight, the window could never come back and the program never
  // end: without a shown tray, closing the window quits.
  auto tray = app.try_state<shell::TrayIcon>();
  if (!tray || !tray->is_shown()) quit_now(app);
}

void on_second_instance(shell::AppHandle& app, std::vector<std::string>, std::string) {
  if (auto w = app.get_window(kMainWindow)) {
    (void)w->show();
    (void)w->set_focus();
  }
}

bool route_app_command(shell::Invoke& invoke) {
  if (invoke.command != "update_tray_language") return false;
  // Copied out before the capture below moves from invoke, since spawn is called on it.
  shell::AppHandle app = invoke.app;
  app.spawn([call = std::move(invoke)]() mutable { update_tray_language(std::move(call)); });
  return true;
}

void update_tray_language(shell::Invoke invoke) {
  auto lang = shell::string_arg(invoke, "lang");
  if (!lang.ok()) return invoke.responder.reject(lang.error().message);
  // The device chooser speaks the page's language too, with or without a tray.
  invoke.app.set_dialog_language(lang.value());
  auto tray = invoke.app.try_state<shell::TrayIcon>();
  if (!tray) return invoke.responder.resolve(nullptr);
  auto menu = make_quit_menu(tray_quit_labels(lang.value()));
  // A Status is empty on success, so a set_menu result that tests true is an error.
  if (!menu.ok() || tray->set_menu(menu.value())) return invoke.responder.reject(nullptr);
  invoke.responder.resolve(nullptr);
}

}  // namespace vornax
