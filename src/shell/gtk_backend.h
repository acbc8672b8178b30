// GTK 3 + WebKitGTK 4.1 backend of the shell (internal; the only place GTK types appear).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "backend.h"
#include "sni_tray.h"

namespace shell {

struct GtkWindowRecord {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  MessageSink sink;
  std::function<void(WindowEvent&)> handler;
  // The page bridge: the run's token, answers waiting to go to the page, the idle source that
  // sends them, and the backend's alive flag for answers that come late.
  std::string token;
  // Each answer as the head of its entry ("[id,ok,") and its value's JSON text, joined only
  // when the batch is made: a long value is copied once on its way.
  std::vector<std::pair<std::string, std::string>> answers;
  // A long batch goes to the page in pieces, one per turn of the loop: the batch, the bytes of it
  // already sent and the number of the next piece.
  std::string outgoing;
  std::size_t outgoing_at = 0;
  int outgoing_part = 0;
  std::map<std::string, std::string> parts;  // the parts of long calls so far, by call id
  guint flush_source = 0;
  std::shared_ptr<std::atomic<bool>> alive;
  bool told_dropped = false;
  // The user's input to the page: the time of the last press (monotonic, microseconds) and
  // whether a call asking for the user's consent has used it already.
  gint64 last_input_us = 0;
  bool input_used = true;

  void user_input(gint64 now_us) {
    last_input_us = now_us;
    input_used = false;
  }
  // True once for each user input of the last `window_us`.
  bool take_user_input(gint64 now_us, gint64 window_us) {
    if (input_used || now_us - last_input_us > window_us) return false;
    input_used = true;
    return true;
  }
  // A message that is not the bridge's: said once per window, then dropped silently.
  void dropped(const char* what) {
    if (told_dropped) return;
    told_dropped = true;
    std::fprintf(stderr, "bridge: dropped %s; further ones are dropped silently\n", what);
    std::fflush(stderr);
  }
};

// One tray icon: the StatusNotifierItem where a tray host takes it, the XEmbed icon (shown only
// while the other is not) where an XEmbed tray is, both over one GtkMenu.
struct GtkTrayRecord {
  GtkStatusIcon* icon = nullptr;
  GtkWidget* menu = nullptr;
  bool menu_on_left_click = true;
  std::function<void(const MenuEvent&)> on_menu;
  std::function<void(const TrayEvent&)> on_event;
  std::unique_ptr<SniItem> sni;
};

class GtkBackend final : public Backend {
 public:
  GtkBackend();
  ~GtkBackend() override;

  Status init(const vornax::AppContext& context) override;
  Status create_window(const vornax::WindowConfig& config, MessageSink sink) override;
  bool has_window(std::string_view label) override;
  Status window_op(std::string_view label, WindowOp op) override;
  void set_window_handler(std::string_view label, std::function<void(WindowEvent&)> handler) override;
  Expected<std::uint64_t> create_tray(const TrayConfig& config, std::function<void(const MenuEvent&)> on_menu,
                                      std::function<void(const TrayEvent&)> on_event) override;
  Status set_tray_menu(std::uint64_t tray, const Menu& menu) override;
  bool tray_shown(std::uint64_t tray) override;
  void set_activation_token(std::string token) override { activation_token_ = std::move(token); }
  int run_loop() override;
  bool request_exit(int code) override;
  bool post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  void watch_fd(int fd, std::function<void()> on_ready) override;
  void save_dialog(std::string_view parent, const Json& options,
                   std::function<void(std::optional<std::string>)> done) override;
  void open_dialog(std::string_view parent, const Json& options,
                   std::function<void(std::vector<std::string>)> done) override;
  Status launch_uri(const std::string& uri) override;
  hid::Platform hid_platform() override;  // gtk_hid.cpp

  // Used by the signal trampolines.
  const vornax::AppContext* context() const { return context_; }
  GtkWindowRecord* window(std::string_view label);

 private:
  GtkWidget* build_menu(GtkTrayRecord& tray, const Menu& menu);
  // The window labelled `label` while it is shown, as a dialog's parent.
  GtkWindow* parent_window(std::string_view label);
  // Raises the window with the desktop's token for the launch that asked, or a real timestamp.
  void present(GtkWindowRecord& rec);
  void destroy_tray(GtkTrayRecord& tray);

  const vornax::AppContext* context_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  WebKitUserContentManager* content_ = nullptr;
  std::map<std::string, std::unique_ptr<GtkWindowRecord>, std::less<>> windows_;
  std::map<std::uint64_t, std::unique_ptr<GtkTrayRecord>> trays_;
  std::uint64_t next_tray_ = 1;
  std::thread::id main_thread_;
  int exit_code_ = 0;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::vector<guint> watches_;  // fd sources, removed with the backend
  std::string activation_token_;  // for the next Focus
  std::string bridge_token_;      // this run's, in the bridge script and in every page message
};

// The X server's current time for `window`, or GDK_CURRENT_TIME off X11 (gtk_x11.cpp: kept apart,
// as Xlib's macros clash with the shell's names).
guint32 x11_server_time(GdkWindow* window);
// Adds the page script of navigator.hid to the window `label`'s pages (gtk_hid.cpp).
void add_hid_page_script(WebKitUserContentManager* content, std::string_view label);

#ifdef VORNAX08_PROBE
// Test-only observation points of the probe build (tests/integration/probe_hooks.cpp).
namespace probe {
void on_content_manager(WebKitUserContentManager* manager);
void on_load_finished(const char* uri);
void on_tray_menu(const Menu& menu);
void on_tray_created(GtkStatusIcon* icon);
void on_sni_shown(bool shown, const std::string& service);
void on_hid_chooser(const std::vector<hid::ChooserEntry>& rows);
// With $VORNAX08_PROBE_SECOND_WINDOW set: a second window "second" beside "main", showing the
// same page, so tests can see what a window other than "main" gets.
std::optional<vornax::WindowConfig> second_window(const vornax::WindowConfig& created);
}  // namespace probe
#endif

}  // namespace shell
