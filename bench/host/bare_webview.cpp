// The floor of the start-up benchmark: a bare WebKitGTK window showing the same built front end,
// served from the appFile/ folder on disk through a plain custom scheme, with the same paint
// probe as the host's probe build. Prints "probe: page {...}" lines like the probe build.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string g_root;

void serve(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream in(g_root + path, std::ios::binary);
  if (!in) in.open(g_root + "/index.html", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const char* type = "text/html";
  auto ends = [&](const char* s) { return path.size() >= strlen(s) && path.compare(path.size() - strlen(s), strlen(s), s) == 0; };
  if (ends(".js")) type = "text/javascript";
  else if (ends(".css")) type = "text/css";
  else if (ends(".svg")) type = "image/svg+xml";
  else if (ends(".png")) type = "image/png";
  else if (ends(".ico")) type = "image/vnd.microsoft.icon";
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), type);
  g_object_unref(stream);
  g_bytes_unref(data);
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* json = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  g_print("probe: page %s\n", json ? json : "null");
  fflush(stdout);
  g_free(json);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    g_printerr("usage: bare_webview <appFile-dir> <probe-script>\n");
    return 2;
  }
  g_root = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  gtk_init(nullptr, nullptr);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", serve, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(content, "probe");
  g_signal_connect(content, "script-message-received::probe", G_CALLBACK(on_message), nullptr);
  WebKitUserScript* s = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, s);
  webkit_user_script_unref(s);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1530, 865);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
