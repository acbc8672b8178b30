// Test-only observation points compiled into the probe build of the host (never the product):
// lines on standard output that the integration tests wait for, and a page script taken from
// $VORNAX08_PROBE_SCRIPT that reports back over its own message channel.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>


#include "gtk_backend.h"

namespace shell::probe {
namespace {

void say(const std::string& line) {
  std::fprintf(stdout, "probe: %s\n", line.c_str());
  std::fflush(stdout);
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = jsc_value_to_json(value, 0);
  say(std::string("page ") + (json ? json : "null"));
  g_free(json);
}

void on_embedded(GObject* object, GParamSpec*, gpointer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* icon = GTK_STATUS_ICON(object);
  if (gtk_status_icon_is_embedded(icon))
    say("tray-embedded " + std::to_string(gtk_status_icon_get_x11_window_id(icon)));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// With $VORNAX08_PROBE_STALLS set: a 10 ms timer on the main loop, and each second a line with
// the longest gap between two of its ticks so far ("stall-max <ms>"): how long the loop was kept
// from its work. It counts from its first tick: the start-up before the loop runs (the window
// and its web view made, the first page asked for) is no stall of a running loop.
struct StallMeter {
  gint64 last = 0;
  gint64 worst = 0;
  gint64 said = 0;
};

void start_stall_meter() {
  if (!g_getenv("VORNAX08_PROBE_STALLS")) return;
  auto* meter = new StallMeter{0, 0, g_get_monotonic_time()};
  g_timeout_add_full(G_PRIORITY_HIGH, 10, [](gpointer p) -> gboolean {
    auto* m = static_cast<StallMeter*>(p);
    const gint64 now = g_get_monotonic_time();
    if (m->last) m->worst = std::max(m->worst, now - m->last - 10 * 1000);
    m->last = now;
    if (now - m->said >= G_USEC_PER_SEC) {
      m->said = now;
      say("stall-max " + std::to_string(m->worst / 1000));
    }
    return G_SOURCE_CONTINUE;
  }, meter, [](gpointer p) { delete static_cast<StallMeter*>(p); });
}

}  // namespace

void on_content_manager(WebKitUserContentManager* manager) {
  start_stall_meter();
  const char* path = g_getenv("VORNAX08_PROBE_SCRIPT");
  if (!path) return;
  std::ifstream in(path, std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  webkit_user_content_manager_register_script_message_handler(manager, "probe");
  g_signal_connect(manager, "script-message-received::probe", G_CALLBACK(on_probe_message), nullptr);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void on_load_finished(const char* uri) { say(std::string("loaded ") + (uri ? uri : "")); }

void on_tray_menu(const Menu& menu) {
  std::string line = "tray-menu";
  for (const auto& item : menu.items) line += " " + item.id + "=" + item.text;
  say(line);
}

void on_hid_chooser(const std::vector<hid::ChooserEntry>& rows) {
  std::string line = "hid-chooser " + std::to_string(rows.size());
  for (const auto& row : rows) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", row.vendor_id, row.product_id);
    line += " [" + row.name + " " + ids + (row.problem.empty() ? "" : " " + row.problem) + "]";
  }
  say(line);
}

std::optional<vornax::WindowConfig> second_window(const vornax::WindowConfig& created) {
  if (created.label != "main" || !g_getenv("VORNAX08_PROBE_SECOND_WINDOW")) return std::nullopt;
  vornax::WindowConfig second = created;
  second.label = "second";
  second.title = created.title + " second";
  second.center = false;
  return second;
}

void on_tray_created(GtkStatusIcon* icon) {
  say("tray-created");
  g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_embedded), nullptr);
}

void on_sni_shown(bool shown, const std::string& service) { say(shown ? "sni-shown " + service : "sni-hidden"); }

}  // namespace shell::probe
