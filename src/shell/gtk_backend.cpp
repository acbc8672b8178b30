#include "gtk_backend.h"

#include <glib-unix.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "asset_resolver.h"
#include "icon_set.h"
#include "gtk_render_probe.h"
#include "link_policy.h"
#include "render_policy.h"

namespace vornax {
extern const std::string_view kScriptStylecache;
}

namespace shell {
namespace {

std::string data_dir_for(const char* base, const std::string& identifier) {
  gchar* p = g_build_filename(base, identifier.c_str(), nullptr);
  std::string s(p);
  g_free(p);
  return s;
}

// One request of the asset scheme: the file is found and decoded on a worker thread (the table is
// read-only and static), and the request is finished on the main thread, which alone touches it.
struct AssetJob {
  const vornax::EmbeddedTable* table;
  std::string path;
  std::optional<vornax::ServedAsset> asset;
};

void finish_asset(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  auto* job = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
  auto& asset = job->asset;
  if (!asset) {
    GError* err = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", job->path.c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
    g_object_unref(request);
    return;
  }
  // The stream reads the decoded file where it is: the bytes own it (freed on whichever thread
  // lets the stream go last; it is plain memory).
  const gsize size = asset->bytes.size();
  auto* owned = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, asset->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", asset->content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kAppOrigin).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(request);
}

// A page reload asks for every file again: the decoding (the script bundle is over half a
// megabyte) stays off the main loop.
void serve_asset(WebKitURISchemeRequest* request, gpointer user_data) {
  auto* self = static_cast<GtkBackend*>(user_data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto* job = new AssetJob{self->context()->assets, path ? path : "/", std::nullopt};
  GTask* task = g_task_new(nullptr, nullptr, finish_asset, g_object_ref(request));
  g_task_set_task_data(task, job, [](gpointer p) { delete static_cast<AssetJob*>(p); });
  g_task_run_in_thread(task, [](GTask* t, gpointer, gpointer data, GCancellable*) {
    auto* j = static_cast<AssetJob*>(data);
    j->asset = vornax::resolve_asset(*j->table, j->path);
    g_task_return_boolean(t, TRUE);
  });
  g_object_unref(task);
}

// Only the app's own pages may load in the web view, and it opens no other windows.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !is_app_origin(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer user_data) {
  auto* rec = static_cast<GtkWindowRecord*>(user_data);
  WindowEvent event{WindowEvent::Kind::CloseRequested, false};
  if (rec->handler) rec->handler(event);
  return event.prevent_close ? TRUE : FALSE;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
#ifdef VORNAX08_PROBE
  if (event == WEBKIT_LOAD_FINISHED) probe::on_load_finished(webkit_web_view_get_uri(view));
#else
  (void)view;
  (void)event;
#endif
}

// --- the page bridge ------------------------------------------------------------------------
//
// The page posts each call as one text: a header line "token\tlane\tid\tcommand" and the
// arguments as JSON (config/page/internals.js). The host reads the text while the signal runs and
// never keeps the message or builds a script value of its own: answers are queued per window and
// handed to the page's receiver in batches, through a function call in the page, in the order
// they were given. Nothing waits on a reply object, however long an answer takes.

// The largest header the page writes (a UUID-based id and a command name), with room to spare.
constexpr std::size_t kMaxHeader = 4096;
// Arguments as UTF-8 bytes: the page's own bounds (in UTF-16 units) times three.
constexpr std::size_t kMaxFileArgs = 3 * 24 * 1024 * 1024;
constexpr std::size_t kMaxArgs = 3 * 1024 * 1024;

bool is_file_command(std::string_view cmd) {
  return cmd == "plugin:fs|write_file" || cmd == "plugin:fs|write_text_file";
}

// The most bytes of a batch handed to the page in one call: the web view copies and converts
// what it is given while the loop waits, so a long batch (hundreds of device records, a file
// read) goes in pieces, one per turn of the loop.
constexpr std::size_t kMaxPiece = 128 * 1024;

void arm_flush(GtkWindowRecord* rec);

// Hands the page the next piece of the batch under way, or the answers queued since as a new
// batch. The page joins the pieces of a batch (internals.js) and leaves out those of a batch
// whose first piece went to the page before it.
void flush_answers(GtkWindowRecord* rec) {
  rec->flush_source = 0;
  if (!rec->view) return;
  if (rec->outgoing_at >= rec->outgoing.size()) {
    if (rec->answers.empty()) return;
    std::size_t size = 2;
    for (const auto& [head, value] : rec->answers) size += head.size() + value.size() + 2;
    std::string batch;
    batch.reserve(size);
    batch += '[';
    for (std::size_t i = 0; i < rec->answers.size(); ++i) {
      if (i) batch += ',';
      batch += rec->answers[i].first;
      batch += rec->answers[i].second;
      batch += ']';
    }
    batch += ']';
    rec->answers.clear();
    rec->answers.shrink_to_fit();
    rec->outgoing = std::move(batch);
    rec->outgoing_at = 0;
    rec->outgoing_part = 0;
  }
  const std::string& batch = rec->outgoing;
  std::size_t end = std::min(batch.size(), rec->outgoing_at + kMaxPiece);
  // A piece ends between two characters (each piece is a text of its own).
  while (end < batch.size() && (static_cast<unsigned char>(batch[end]) & 0xC0) == 0x80) --end;
  const bool more = end < batch.size();
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "batch",
                        g_variant_new_take_string(g_strndup(batch.data() + rec->outgoing_at, end - rec->outgoing_at)));
  g_variant_builder_add(&args, "{sv}", "part", g_variant_new_int32(rec->outgoing_part));
  // A number, not a boolean: with a boolean among its arguments the web view ran no call here.
  g_variant_builder_add(&args, "{sv}", "more", g_variant_new_int32(more ? 1 : 0));
  GVariant* arguments = g_variant_ref_sink(g_variant_builder_end(&args));
  static constexpr char kBody[] =
      "const receive = window.__APP_HOST_RECEIVE__; if (typeof receive === 'function') receive(batch, part, more);";
  // No callback: the page's return value is of no use, and the web view frees it itself.
  webkit_web_view_call_async_javascript_function(rec->view, kBody, -1, arguments, nullptr, nullptr, nullptr, nullptr,
                                                 nullptr);
  g_variant_unref(arguments);
  if (more) {
    rec->outgoing_at = end;
    ++rec->outgoing_part;
  } else {
    rec->outgoing.clear();
    rec->outgoing.shrink_to_fit();
    rec->outgoing_at = 0;
  }
  if (more || !rec->answers.empty()) arm_flush(rec);
}

// The queue goes out once the loop is idle, so the answers given in one turn travel together.
void arm_flush(GtkWindowRecord* rec) {
  if (rec->flush_source) return;
  rec->flush_source = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer p) -> gboolean {
        flush_answers(static_cast<GtkWindowRecord*>(p));
        return G_SOURCE_REMOVE;
      },
      rec, nullptr);
}

// Queues one answer (its value as JSON text) for the window's page; the queue goes out once the
// loop is idle, so the answers given in one turn of the loop travel together.
void queue_answer(GtkWindowRecord* rec, const std::string& id, bool ok, std::string value) {
  // [id, ok, value]: the value's text goes in as it is, however large, without being read again.
  std::string head = Json::array({id, ok}).dump(-1, ' ', false, Json::error_handler_t::replace);
  head.back() = ',';
  rec->answers.emplace_back(std::move(head), std::move(value));
  arm_flush(rec);
}

// The refusal of a call past the host's bound.
std::string too_large(std::size_t limit) {
  return "invalid invoke arguments: larger than the host takes (" + std::to_string(limit) + " bytes)";
}

// Tells the page that a part of its long call arrived, so that it sends the next: one part is
// in flight at a time, and the loop never has to read a backlog of parts in one turn (the web
// view hands over every message that waits at once).
void queue_part_taken(GtkWindowRecord* rec, const std::string& id) {
  // The entry is [id] alone: its closing bracket comes with the batch.
  std::string head = Json::array({id}).dump(-1, ' ', false, Json::error_handler_t::replace);
  head.pop_back();
  rec->answers.emplace_back(std::move(head), std::string());
  arm_flush(rec);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer user_data) {
  auto* rec = static_cast<GtkWindowRecord*>(user_data);
  // The value belongs to the result, which the web view frees after this signal.
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!value || !jsc_value_is_string(value)) return rec->dropped("a message that is not the bridge's");
  char* raw = jsc_value_to_string(value);
  std::string text(raw ? raw : "");
  g_free(raw);
  const auto eol = text.find('\n');
  if (eol == std::string::npos || eol > kMaxHeader) return rec->dropped("a message without the bridge's header");
  std::string_view header(text.data(), eol);
  std::string fields[4];
  for (int i = 0; i < 4; ++i) {
    const auto tab = i < 3 ? header.find('\t') : std::string_view::npos;
    if (i < 3 && tab == std::string_view::npos) return rec->dropped("a message without the bridge's header");
    fields[i] = std::string(header.substr(0, tab));
    header = i < 3 ? header.substr(tab + 1) : std::string_view();
  }
  // Only the bridge script has the token: a frame's message, or one from a page of another run,
  // goes unanswered (there is nobody to answer).
  if (fields[0] != rec->token) return rec->dropped("a message without the bridge's token (from a frame?)");
  const std::string& id = fields[2];
  // A long call comes in parts ("more" lanes, then the call itself), so that no one message
  // holds the loop up for long while it is read; the parts join in the order they came. Each
  // part is acknowledged, and the page sends the next only then.
  if (fields[1] == "more") {
    std::string& joined = rec->parts[id];
    // The first part says how long the whole text is, in characters: as many bytes are kept for
    // it at once (all of it for base64 or plain ASCII), so a long call is not copied again and
    // again while it grows.
    if (joined.empty() && !fields[3].empty()) {
      const unsigned long long length = std::strtoull(fields[3].c_str(), nullptr, 10);
      joined.reserve(static_cast<std::size_t>(std::min<unsigned long long>(length, kMaxFileArgs)));
    }
    if (joined.size() + text.size() - eol - 1 > kMaxFileArgs) {
      rec->parts.erase(id);
      Responder([rec, id](bool ok, std::string answer) { queue_answer(rec, id, ok, std::move(answer)); })
          .reject(too_large(kMaxFileArgs));
      return;
    }
    joined.append(text, eol + 1, std::string::npos);
    queue_part_taken(rec, id);
    return;
  }
  std::string args;
  if (auto it = rec->parts.find(id); it != rec->parts.end()) {
    args = std::move(it->second);
    rec->parts.erase(it);
  }
  args.append(text, eol + 1, std::string::npos);
  Responder::Sink sink = [rec, id, alive = rec->alive](bool ok, std::string answer) {
    if (*alive) queue_answer(rec, id, ok, std::move(answer));
  };
  text = {};
  PageMessage message{std::move(fields[1]), std::move(fields[3]), std::move(args)};
  const std::size_t limit = is_file_command(message.command) ? kMaxFileArgs : kMaxArgs;
  if (message.args.size() > limit)
    return Responder(std::move(sink)).reject(too_large(limit));
  const char* uri = webkit_web_view_get_uri(rec->view);
  rec->sink(rec->label, uri && is_app_origin(uri), std::move(message), std::move(sink));
}

// --- how the web view draws ---------------------------------------------------------------

// Decided once per run, on the first window. No render node means no GPU: the display is not
// asked at all then (no GL driver is loaded for the question).
WebKitHardwareAccelerationPolicy acceleration_policy() {
  static const WebKitHardwareAccelerationPolicy policy = [] {
    const bool node = has_render_node();
    const std::string renderer = node ? display_gl_renderer(gdk_display_get_default()) : std::string();
    return compositing_for(node, renderer) == Compositing::Hardware ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                                     : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }();
  return policy;
}

// The settings of a web view that shows one local single-page application: compositing as the
// machine allows (see render_policy.h), no page cache (there is no page to go back to), and the
// media features off (the front end plays no sound or video and uses no camera, microphone or
// IndexedDB). WebGL stays on: the particle background draws with it. Local storage stays on:
// the profiles, macros and preferences live there.
void apply_web_view_settings(WebKitWebView* view) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy());
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, TRUE);
}

// Every image of "/favicon.ico" (16 to 256 pixels), so the desktop never scales a small one up.
GList* window_icons(const vornax::AppContext& ctx) {
  GList* icons = nullptr;
  const auto ico = ctx.assets->fetch("/favicon.ico");
  if (!ico) return nullptr;
  for (std::string_view png : ico_png_images(*ico)) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    const bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && ok)
      if (GdkPixbuf* pb = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(pb));
    g_object_unref(loader);
  }
  return icons;
}

// The time stamp in an X11 startup-notification id ("..._TIME<n>"), or 0.
guint32 time_of_startup_id(const std::string& id) {
  const auto at = id.rfind("_TIME");
  if (at == std::string::npos) return 0;
  return static_cast<guint32>(std::strtoul(id.c_str() + at + 5, nullptr, 10));
}

// The bridge script with this run's token in place of its mark.
std::string with_token(std::string_view script, const std::string& token) {
  std::string text(script);
  static constexpr std::string_view kMark = "@BRIDGE_TOKEN@";
  if (const auto at = text.find(kMark); at != std::string::npos) text.replace(at, kMark.size(), token);
  return text;
}

gboolean on_user_input(GtkWidget*, GdkEvent* event, gpointer user_data) {
  auto* rec = static_cast<GtkWindowRecord*>(user_data);
  const GdkEventType type = gdk_event_get_event_type(event);
  // A touch counts when it ends, as in browsers; a press of a modifier alone does not count.
  if (type == GDK_TOUCH_BEGIN || type == GDK_TOUCH_UPDATE || type == GDK_TOUCH_CANCEL) return FALSE;
  if (type == GDK_KEY_PRESS && event->key.is_modifier) return FALSE;
  if (event->any.send_event) return FALSE;  // sent by another client, not the user
  rec->user_input(g_get_monotonic_time());
  return FALSE;
}

}  // namespace

GtkBackend::GtkBackend() : main_thread_(std::this_thread::get_id()), alive_(std::make_shared<std::atomic<bool>>(true)) {}

// The windows' and trays' signal handlers point at their records: they are disconnected (and the
// trays taken down) before the records are freed.
GtkBackend::~GtkBackend() {
  *alive_ = false;
  for (guint id : watches_) g_source_remove(id);
  for (auto& [id, tray] : trays_) destroy_tray(*tray);
  for (auto& [label, rec] : windows_) {
    if (rec->view) {
      g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(rec->view), rec.get());
      g_signal_handlers_disconnect_by_data(rec->view, rec.get());
    }
    if (rec->window) g_signal_handlers_disconnect_by_data(rec->window, rec.get());
    if (rec->flush_source) g_source_remove(rec->flush_source);
  }
}

Status GtkBackend::init(const vornax::AppContext& context) {
  context_ = &context;
  gchar* token = g_uuid_string_random();
  bridge_token_ = token;
  g_free(token);
  main_thread_ = std::this_thread::get_id();
  // The program's name and class are the identifier: the window's WM_CLASS (X11) and application
  // id (Wayland), by which the desktop matches it with its desktop entry and icon.
  if (!g_get_prgname()) g_set_prgname(context.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  gdk_set_program_class(context.identifier.c_str());
  // The page's script engine collects its whole heap each time (web processes take their engine's
  // options from the environment they inherit). With young-generation collections alone, what
  // outlives one (an answer's objects while a device streams and the page works) stays until a
  // full collection that this engine hardly ever starts by itself: a page busy with a mouse that
  // streams grew by 50 MB a minute until memory pressure, at 1.5 GB. Collecting it all keeps the
  // heap at its live size, for about the same processor time. A value the user set stays.
  g_setenv("JSC_useGenerationalGC", "0", FALSE);
  // The page runs on the engine's interpreter and baseline compiler, without its optimising
  // tier. With that tier the web process was 20-25 MB larger from the start, and the first
  // firmware update (a burst of new hot code for it to compile) left it 14-25 MB larger again
  // for good. Without it the update leaves 5-8 MB, and the page takes the same processor time,
  // in a session with the mouse streaming as on each animated background.
  g_setenv("JSC_useDFGJIT", "0", FALSE);
  // A fixed data directory named from the identifier keeps local storage where it is whatever
  // the binary is called.
  const std::string data = data_dir_for(g_get_user_data_dir(), context.identifier);
  const std::string cache = data_dir_for(g_get_user_cache_dir(), context.identifier);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // One local page, no navigation: keep no memory or disk cache of resources.
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string scheme(kAssetScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), serve_asset, this, nullptr);
  return std::nullopt;
}

GtkWindowRecord* GtkBackend::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

Status GtkBackend::create_window(const vornax::WindowConfig& config, MessageSink sink) {
  auto rec = std::make_unique<GtkWindowRecord>();
  rec->label = config.label;
#ifdef VORNAX08_PROBE
  const MessageSink probe_sink = sink;
#endif
  rec->sink = std::move(sink);
  rec->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(rec->window);
  gtk_window_set_title(win, config.title.c_str());
  gtk_window_set_default_size(win, static_cast<int>(config.width), static_cast<int>(config.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(config.min_width);
  hints.min_height = static_cast<int>(config.min_height);
  gtk_window_set_geometry_hints(win, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(win, config.resizable);
  if (config.center) gtk_window_set_position(win, GTK_WIN_POS_CENTER);
  if (GList* icons = window_icons(*context_)) {
    gtk_window_set_icon_list(win, icons);
    g_list_free_full(icons, g_object_unref);
  }

  content_ = webkit_user_content_manager_new();
  // `world`: a script world of the script's own, or the page's when null.
  auto add_script = [&](std::string_view source, const char* world = nullptr) {
    const std::string text(source);
    constexpr auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
    constexpr auto when = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
    WebKitUserScript* s = world ? webkit_user_script_new_for_world(text.c_str(), frames, when, world, nullptr, nullptr)
                                : webkit_user_script_new(text.c_str(), frames, when, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, s);
    webkit_user_script_unref(s);
  };
  rec->token = bridge_token_;
  rec->alive = alive_;
  add_script(with_token(context_->internals_script, bridge_token_));
  // The style cache upkeep (see config/page/stylecache.js) runs in a script world of its own:
  // the page neither sees nor replaces it.
  add_script(vornax::kScriptStylecache, "style-cache");
  if (context_->with_global_api)
    for (auto script : context_->global_api_scripts) add_script(script);
  add_hid_page_script(content_, config.label);
  webkit_user_content_manager_register_script_message_handler(content_, "__app_host__");
  g_signal_connect(content_, "script-message-received::__app_host__", G_CALLBACK(on_script_message), rec.get());
#ifdef VORNAX08_PROBE
  probe::on_content_manager(content_);
#endif

  rec->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                           content_, nullptr));
  apply_web_view_settings(rec->view);
  g_signal_connect(rec->view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(rec->view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(rec->window, "delete-event", G_CALLBACK(on_delete), rec.get());
  // The user's own input to the page, as the toolkit delivered it: what a page call that asks for
  // the user's consent (the device chooser) must follow.
  // As browsers count it: a press of a key or a mouse button, the end of a touch.
  for (const char* signal : {"button-press-event", "key-press-event", "touch-event"})
    g_signal_connect(rec->view, signal, G_CALLBACK(on_user_input), rec.get());
  gtk_container_add(GTK_CONTAINER(rec->window), GTK_WIDGET(rec->view));
  const std::string start = std::string(kAppOrigin) + "/" + config.url;
  webkit_web_view_load_uri(rec->view, start.c_str());
  gtk_widget_show_all(rec->window);
  windows_.emplace(config.label, std::move(rec));
#ifdef VORNAX08_PROBE
  if (auto second = probe::second_window(config)) return create_window(*second, probe_sink);
#endif
  return std::nullopt;
}

bool GtkBackend::has_window(std::string_view label) { return window(label) != nullptr; }

Status GtkBackend::window_op(std::string_view label, WindowOp op) {
  GtkWindowRecord* rec = window(label);
  if (!rec) return Error{"no window " + std::string(label)};
  switch (op) {
    case WindowOp::Show: gtk_widget_show(rec->window); break;
    case WindowOp::Hide: gtk_widget_hide(rec->window); break;
    case WindowOp::Unminimize: gtk_window_deiconify(GTK_WINDOW(rec->window)); break;
    case WindowOp::Focus:
      if (!gtk_widget_get_window(rec->window)) return Error{"window not realised"};
      present(*rec);
      break;
  }
  return std::nullopt;
}

// Focus-stealing prevention lets a window come forward only with the time of the user's action
// or the desktop's token for it. The token of the launch (or tray activation) that asked is used
// once; without one, the time of the current event or, on X11, the server's current time.
void GtkBackend::present(GtkWindowRecord& rec) {
  GtkWindow* win = GTK_WINDOW(rec.window);
  const std::string token = std::exchange(activation_token_, "");
  guint32 time = gtk_get_current_event_time();
  if (!token.empty()) {
    gtk_window_set_startup_id(win, token.c_str());
    if (const guint32 t = time_of_startup_id(token)) time = t;
  }
  if (time == GDK_CURRENT_TIME) time = x11_server_time(gtk_widget_get_window(rec.window));
  gtk_window_present_with_time(win, time);
}

void GtkBackend::set_window_handler(std::string_view label, std::function<void(WindowEvent&)> handler) {
  if (GtkWindowRecord* rec = window(label)) rec->handler = std::move(handler);
}

int GtkBackend::run_loop() {
  gtk_main();
  *alive_ = false;
  return exit_code_;
}

bool GtkBackend::request_exit(int code) {
  exit_code_ = code;
  return post([] { gtk_main_quit(); });
}

bool GtkBackend::post(std::function<void()> fn) {
  if (!*alive_) return false;
  struct Job {
    std::function<void()> fn;
    std::shared_ptr<std::atomic<bool>> alive;
  };
  auto* job = new Job{std::move(fn), alive_};
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* j = static_cast<Job*>(p);
        if (*j->alive) j->fn();
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer p) { delete static_cast<Job*>(p); });
  return true;
}

bool GtkBackend::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

void GtkBackend::watch_fd(int fd, std::function<void()> on_ready) {
  auto* fn = new std::function<void()>(std::move(on_ready));
  const guint id = g_unix_fd_add_full(
      G_PRIORITY_DEFAULT, fd, G_IO_IN,
      [](gint, GIOCondition, gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_CONTINUE;
      },
      fn, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  watches_.push_back(id);
}

Status GtkBackend::launch_uri(const std::string& uri) {
  GError* err = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &err)) return std::nullopt;
  Error e{err ? err->message : "cannot open " + uri};
  if (err) g_error_free(err);
  return e;
}

std::unique_ptr<Backend> make_default_backend() { return std::make_unique<GtkBackend>(); }

}  // namespace shell
