// The floor of the host benchmarks: a bare WebKitGTK window showing the same built front end,
// served from the appFile/ folder on disk through a plain custom scheme, with the same paint
// probe as the host's probe build. Prints "probe: page {...}" lines like the probe build.
//
//   bare_webview [options] <appFile-dir> <probe-script>
//     --set NAME=VALUE        a WebKitSettings property by name (booleans true/false, enums by
//                             nick, numbers), e.g. --set hardware-acceleration-policy=never
//     --cache-model=NICK      the web context's cache model (document-viewer, web-browser, ...)
//     --memory-limit=MB[,CONSERVATIVE,STRICT,POLL_S]  memory-pressure settings of the web process
//     --close-hides           closing the window hides it (as the host does) instead of quitting
//     --clear-cache-on-hide   drop the web context's caches when the window is hidden
// With no option every setting is WebKit's default.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// Folder that serve prefixes to request paths. main fills it from the first positional argument
// before the main loop can dispatch a request.
std::string g_root;

// Answers one request of the custom scheme by reading the whole file from disk into memory.
// Nothing is kept between calls, so a repeated request reads the file again.
void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream in(g_root + path, std::ios::binary);
  // A path that cannot be opened is answered with the start page. If that cannot be opened either,
  // bytes stays empty and the request still finishes, with length 0.
  if (!in) in.open(g_root + "/index.html", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* type = "text/html";
  // The size test has to come first: for a path shorter than the suffix, the unsigned subtraction
  // would wrap around and compare would throw.
  auto ends = [&](const char* s) { return path.size() >= strlen(s) && path.compare(path.size() - strlen(s), strlen(s), s) == 0; };
  if (ends(".js")) type = "text/javascript";
  else if (ends(".css")) type = "text/css";
  else if (ends(".svg")) type = "image/svg+xml";
  else if (ends(".png")) type = "image/png";
  else if (ends(".ico")) type = "image/vnd.microsoft.icon";
  // g_bytes_new copies the buffer, so the data outlives the local string, which is gone once this
  // function returns.
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), type);
  // The request holds its own reference to the stream, and the stream holds one to the bytes.
  // These calls drop the local references, without which each request would leak its file.
  g_object_unref(stream);
  g_bytes_unref(data);
}

// Receives what the page posts to the "probe" message handler and prints it as one line of JSON.
// Indent 0 keeps the JSON free of added line breaks, so one message stays one line.
void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  g_print("probe: page %s\n", json ? json : "null");
  // Standard output is block-buffered when it goes to a pipe, so without the flush a reading
  // process would see the lines late.
  fflush(stdout);
  g_free(json);
}

// Sets a property of an object from its text form; false when the name or value does not fit.
bool set_property_from_text(GObject* object, const std::string& name, const std::string& text) {
  // The property's declared type picks the conversion below, so a setting needs no table of names
  // here. An unknown name stops before a GValue exists that would need unsetting.
  GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(object), name.c_str());
  if (!spec) return false;
  GValue value = G_VALUE_INIT;
  // The value takes the property's exact type, which for an enum is the concrete enum type and not
  // a plain integer.
  g_value_init(&value, spec->value_type);
  bool ok = true;
  if (G_IS_PARAM_SPEC_BOOLEAN(spec)) {
    g_value_set_boolean(&value, text == "true" || text == "1");
  } else if (G_IS_PARAM_SPEC_ENUM(spec)) {
    // Taking a reference loads the enum class if nothing has used it yet. The entry found by nick
    // points into the class, so its number is copied out before the reference is dropped.
    GEnumClass* klass = G_ENUM_CLASS(g_type_class_ref(spec->value_type));
    GEnumValue* e = g_enum_get_value_by_nick(klass, text.c_str());
    if (e) g_value_set_enum(&value, e->value);
    ok = e != nullptr;
    g_type_class_unref(klass);
  } else if (G_IS_PARAM_SPEC_UINT(spec)) {
    g_value_set_uint(&value, static_cast<guint>(std::strtoul(text.c_str(), nullptr, 10)));
  } else if (G_IS_PARAM_SPEC_INT(spec)) {
    g_value_set_int(&value, std::atoi(text.c_str()));
  } else if (G_IS_PARAM_SPEC_STRING(spec)) {
    g_value_set_string(&value, text.c_str());
  } else {
    ok = false;
  }
  // Reached with ok false for an unknown nick or an unhandled type; the object then keeps its old
  // value.
  if (ok) g_object_set_property(object, name.c_str(), &value);
  // Frees what the value holds, such as the string copy made by g_value_set_string, on the failing
  // path as well.
  g_value_unset(&value);
  return ok;
}

}  // namespace

// Options are collected first and applied later, because the settings object exists only once the
// view does. Bad usage, an unknown cache model and a setting that does not fit end the program
// with status 2.
int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> settings;
  std::string cache_model;
  std::string memory;
  bool close_hides = false;
  bool clear_on_hide = false;
  std::vector<const char*> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing --set with no argument after it fails this test and ends up in the unknown-option
    // branch.
    if (arg == "--set" && i + 1 < argc) {
      const std::string kv = argv[++i];
      // The split is at the first equals sign, so a value may contain more of them: a=b=c sets a
      // to "b=c".
      const auto eq = kv.find('=');
      if (eq == std::string::npos) {
        g_printerr("--set wants NAME=VALUE, not %s\n", kv.c_str());
        return 2;
      }
      settings.emplace_back(kv.substr(0, eq), kv.substr(eq + 1));
    } else if (arg.rfind("--cache-model=", 0) == 0) {
      // 14 is the length of the prefix "--cache-model=", and 15 below that of "--memory-limit=".
      cache_model = arg.substr(14);
    } else if (arg.rfind("--memory-limit=", 0) == 0) {
      memory = arg.substr(15);
    } else if (arg == "--close-hides") {
      close_hides = true;
    } else if (arg == "--clear-cache-on-hide") {
      clear_on_hide = true;
    } else if (arg.rfind("--", 0) == 0) {
      g_printerr("unknown option %s\n", arg.c_str());
      return 2;
    } else {
      positional.push_back(argv[i]);
    }
  }
  if (positional.size() != 2) {
    g_printerr("usage: bare_webview [options] <appFile-dir> <probe-script>\n");
    return 2;
  }
  g_root = positional[0];
  std::ifstream in(positional[1], std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // GTK gets no arguments, so its own command-line options are not recognised and end as unknown
  // options above.
  gtk_init(nullptr, nullptr);

  WebKitMemoryPressureSettings* pressure = nullptr;
  if (!memory.empty()) {
    // Fields left out of the option stay 0, and sscanf stops at the first one it cannot read. For
    // "512,0.3" the limit is 512 and the conservative threshold 0.3, while the strict threshold
    // and the poll interval keep WebKit's defaults.
    double f[4] = {0, 0, 0, 0};
    std::sscanf(memory.c_str(), "%lf,%lf,%lf,%lf", &f[0], &f[1], &f[2], &f[3]);
    pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, static_cast<guint>(f[0]));
    if (f[1] > 0) webkit_memory_pressure_settings_set_conservative_threshold(pressure, f[1]);
    if (f[2] > 0) webkit_memory_pressure_settings_set_strict_threshold(pressure, f[2]);
    if (f[3] > 0) webkit_memory_pressure_settings_set_poll_interval(pressure, f[3]);
  }
  // The memory-pressure settings can be given to a context only while it is constructed, hence
  // g_object_new here instead of the plain constructor.
  WebKitWebContext* context = pressure
      ? WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", pressure, nullptr))
      : webkit_web_context_new();
  // The context took its own copy of this boxed value during construction.
  if (pressure) webkit_memory_pressure_settings_free(pressure);
  if (!cache_model.empty() && !set_property_from_text(G_OBJECT(context), "cache-model", cache_model)) {
    // The cache model is a plain setter, not a property: map the nicks by hand.
    if (cache_model == "document-viewer") webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    else if (cache_model == "document-browser") webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    else if (cache_model == "web-browser") webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
    else {
      g_printerr("unknown cache model %s\n", cache_model.c_str());
      return 2;
    }
  }
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "probe");
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_message), nullptr);
  // Runs in the top frame only, once the document is parsed but possibly before images and other
  // subresources have loaded.
  WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, s);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(s);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare_webview");
  // The same numbers as the minimum window size in build_app_context, so both windows lay out the
  // page at a like size.
  gtk_window_set_default_size(GTK_WINDOW(window), 1530, 865);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  // Context and content manager are construct-only properties of the view, so the scheme, the
  // message handler and the script reach the page through this call.
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  // This is the view's own settings object, not a copy: changes made below take effect without
  // handing it back.
  WebKitSettings* view_settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  for (const auto& [name, value] : settings)
    if (!set_property_from_text(G_OBJECT(view_settings), name, value)) {
      g_printerr("cannot set %s=%s\n", name.c_str(), value.c_str());
      return 2;
    }
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (close_hides)
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) -> gboolean {
                       // Returning TRUE stops the default handler, which would destroy the window.
                       // Since destroy is what quits the main loop, the process and its page live
                       // on after a close.
                       gtk_widget_hide(w);
                       return TRUE;
                     }), nullptr);
  if (clear_on_hide)
    g_signal_connect(window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer ctx) {
                       // The context arrives as the signal's user data, because a lambda converted
                       // to a C callback cannot capture it.
                       webkit_web_context_clear_cache(WEBKIT_WEB_CONTEXT(ctx));
                     }), context);
  // Loading starts after all settings are applied, so the first paint already runs under them.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  // Blocks until the window is destroyed.
  gtk_main();
  return 0;
}
