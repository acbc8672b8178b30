// WebHID of the GTK backend: the page script that gives the app's own pages in "main" their
// navigator.hid, the device chooser dialog, and the parts the service runs on (the hidraw source,
// the grants file in the per-user data directory). The probe build can take its devices from
// the tests' socket and its chooser answer from the environment instead.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "gtk_backend.h"
#include "hid_hidraw.h"
#ifdef VORNAX08_PROBE
#include "hid_socket_source.h"
#endif

namespace vornax {
extern const std::string_view kScriptHid;
}

namespace shell {
namespace {

std::string grants_file(const std::string& identifier) {
  gchar* p = g_build_filename(g_get_user_data_dir(), identifier.c_str(), "hid-grants.json", nullptr);
  std::string s(p);
  g_free(p);
  return s;
}

std::string escaped(const std::string& text) {
  gchar* e = g_markup_escape_text(text.c_str(), -1);
  std::string s(e);
  g_free(e);
  return s;
}

std::string ids_text(std::uint16_t vendor, std::uint16_t product) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04x:%04x", vendor, product);
  return buffer;
}

struct ChooserDialog {
  std::vector<hid::ChooserEntry> rows;
  hid::ChooserTexts texts;
  std::function<void(std::optional<std::string>)> done;
  GtkWidget* view = nullptr;
  GtkWidget* label = nullptr;
  GtkWidget* connect = nullptr;
  GtkListStore* store = nullptr;
  bool answered = false;
  // Cleared when the dialog goes: a late update finds nothing to show.
  std::shared_ptr<ChooserDialog*> self;
};

void on_selection_changed(GtkTreeSelection* selection, gpointer p) {
  auto* d = static_cast<ChooserDialog*>(p);
  gtk_widget_set_sensitive(d->connect, gtk_tree_selection_get_selected(selection, nullptr, nullptr));
}

void on_row_activated(GtkTreeView* view, GtkTreePath*, GtkTreeViewColumn*, gpointer) {
  GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(view));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
}

// The physical device of the selected row, if any.
std::optional<std::string> selected(ChooserDialog* d) {
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(d->view)), &model, &iter)) return std::nullopt;
  gint index = -1;
  gtk_tree_model_get(model, &iter, 1, &index, -1);
  if (index < 0 || static_cast<std::size_t>(index) >= d->rows.size()) return std::nullopt;
  return d->rows[static_cast<std::size_t>(index)].physical;
}

void on_response(GtkDialog* dialog, gint response, gpointer p) {
  auto* d = static_cast<ChooserDialog*>(p);
  if (d->answered) return;
  d->answered = true;
  std::optional<std::string> chosen = response == GTK_RESPONSE_ACCEPT ? selected(d) : std::nullopt;
  auto done = std::move(d->done);
  gtk_widget_destroy(GTK_WIDGET(dialog));  // frees `d`
  done(std::move(chosen));
}

// Fills the list with the rows, keeping the selected device selected while it is listed (else
// the first row), and the text above it and the connect button as the list now is.
void show_rows(ChooserDialog* d, std::vector<hid::ChooserEntry> rows) {
  const std::optional<std::string> keep = d->view ? selected(d) : std::nullopt;
  d->rows = std::move(rows);
  gtk_label_set_text_with_mnemonic(GTK_LABEL(d->label), (d->rows.empty() ? d->texts.empty : d->texts.prompt).c_str());
  gtk_list_store_clear(d->store);
  std::optional<GtkTreeIter> reselect;
  for (std::size_t i = 0; i < d->rows.size(); ++i) {
    const auto& row = d->rows[i];
    std::string markup = "<b>" + escaped(row.name.empty() ? d->texts.unknown : row.name) + "</b>\n" +
                         ids_text(row.vendor_id, row.product_id);
    if (!row.problem.empty())
      markup += "\n<span foreground=\"#c01c28\">" + escaped(d->texts.cannot_open) + ": " + escaped(row.problem) +
                ". Install the udev rule 70-vornax08.rules (see the README).</span>";
    GtkTreeIter iter;
    gtk_list_store_append(d->store, &iter);
    gtk_list_store_set(d->store, &iter, 0, markup.c_str(), 1, static_cast<gint>(i), -1);
    if (i == 0 || (keep && row.physical == *keep)) reselect = iter;
  }
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(d->view));
  if (reselect) gtk_tree_selection_select_iter(selection, &*reselect);
  gtk_widget_set_sensitive(d->connect, gtk_tree_selection_get_selected(selection, nullptr, nullptr));
#ifdef VORNAX08_PROBE
  probe::on_hid_chooser(d->rows);
#endif
}

// The chooser: one row per physical device that matches the page's filters, with its name and
// vendor:product ids, and the reason when this user may not open it; devices plugged in or out
// while it is open come and go in the list. Arrows choose, Enter connects, Escape or Cancel
// answers nothing. Its texts are in the app's language.
hid::ChooserRows show_chooser(GtkWindow* parent, std::vector<hid::ChooserEntry> rows, const hid::ChooserTexts& texts,
                              std::function<void(std::optional<std::string>)> done) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(texts.title.c_str(), parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                  texts.cancel.c_str(), GTK_RESPONSE_CANCEL, texts.connect.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  auto* d = new ChooserDialog;
  d->texts = texts;
  d->done = std::move(done);
  d->self = std::make_shared<ChooserDialog*>(d);
  g_object_set_data_full(G_OBJECT(dialog), "vornax-chooser", d, [](gpointer p) {
    auto* dialog_data = static_cast<ChooserDialog*>(p);
    *dialog_data->self = nullptr;
    g_object_unref(dialog_data->store);
    delete dialog_data;
  });
  gtk_window_set_default_size(GTK_WINDOW(dialog), 480, 320);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  d->connect = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_container_set_border_width(GTK_CONTAINER(area), 12);
  gtk_box_set_spacing(GTK_BOX(area), 8);
  d->label = gtk_label_new_with_mnemonic("");
  gtk_label_set_xalign(GTK_LABEL(d->label), 0);
  gtk_box_pack_start(GTK_BOX(area), d->label, FALSE, FALSE, 0);

  d->store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_INT);
  d->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(d->store));
  gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(d->view), FALSE);
  GtkCellRenderer* text = gtk_cell_renderer_text_new();
  gtk_tree_view_append_column(GTK_TREE_VIEW(d->view),
                              gtk_tree_view_column_new_with_attributes("Device", text, "markup", 0, nullptr));
  gtk_label_set_mnemonic_widget(GTK_LABEL(d->label), d->view);
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroll), GTK_SHADOW_IN);
  gtk_container_add(GTK_CONTAINER(scroll), d->view);
  gtk_box_pack_start(GTK_BOX(area), scroll, TRUE, TRUE, 0);

  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(d->view));
  gtk_tree_selection_set_mode(selection, GTK_SELECTION_BROWSE);
  show_rows(d, std::move(rows));
  g_signal_connect(selection, "changed", G_CALLBACK(on_selection_changed), d);
  g_signal_connect(d->view, "row-activated", G_CALLBACK(on_row_activated), nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), d);
  gtk_widget_show_all(dialog);
  // The list takes the keys, also while it is empty: a device plugged in then is one Enter away.
  gtk_widget_grab_focus(d->view);
  return [self = d->self](std::vector<hid::ChooserEntry> fresh) {
    if (*self && !(*self)->answered) show_rows(*self, std::move(fresh));
  };
}

}  // namespace

void add_hid_page_script(WebKitUserContentManager* content, std::string_view window_label) {
  if (window_label != hid::kWindow) return;
  // The script itself leaves every page of another origin without navigator.hid. (An allow-list
  // of URL patterns cannot name the origin's bare address "vornax://localhost", which has no
  // path, so the check is the script's own.)
  const std::string source(vornax::kScriptHid);
  WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, s);
  webkit_user_script_unref(s);
}

hid::Platform GtkBackend::hid_platform() {
  hid::Platform p;
  p.grants_path = grants_file(context_->identifier);
#ifdef VORNAX08_PROBE
  if (const char* path = g_getenv("VORNAX08_HID_SOCKET"); path && *path) p.source = hid::make_socket_source(path);
  if (const char* answer = g_getenv("VORNAX08_PROBE_CHOOSER"); answer && *answer) {
    const std::string how(answer);
    p.chooser = [this, how](std::vector<hid::ChooserEntry> rows, const hid::ChooserTexts&,
                            std::function<void(std::optional<std::string>)> done) -> hid::ChooserRows {
      probe::on_hid_chooser(rows);
      std::optional<std::string> chosen;
      if (how == "first" && !rows.empty()) chosen = rows.front().physical;
      // Answered from the loop, as a dialog would be.
      post([done = std::move(done), chosen] { done(chosen); });
      return nullptr;
    };
  }
#endif
  if (!p.source) {
    // Readers post from their own threads; a reader left to end by itself after the run must
    // not reach a backend that is gone, so this holds only the backend's alive flag.
    p.source = hid::make_hidraw_source([alive = alive_](std::function<void()> fn) {
      if (!*alive) return false;
      struct Job {
        std::function<void()> fn;
        std::shared_ptr<std::atomic<bool>> alive;
      };
      // Above the default priority: under load the loop's default sources (drawing among them)
      // would hold device reports back for long enough that replies miss their read windows.
      g_idle_add_full(
          G_PRIORITY_HIGH,
          [](gpointer j) -> gboolean {
            auto* job = static_cast<Job*>(j);
            if (*job->alive) job->fn();
            return G_SOURCE_REMOVE;
          },
          new Job{std::move(fn), alive}, [](gpointer j) { delete static_cast<Job*>(j); });
      return true;
    });
  }
  // Batches of a streaming device's reports go out on the main loop's clock.
  p.now_ms = [] { return g_get_monotonic_time() / 1000; };
  p.later = [](std::int64_t ms, std::function<void()> fn) {
    g_timeout_add_full(
        G_PRIORITY_HIGH, static_cast<guint>(std::max<std::int64_t>(ms, 0)),
        [](gpointer f) -> gboolean {
          (*static_cast<std::function<void()>*>(f))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer f) { delete static_cast<std::function<void()>*>(f); });
  };
  // A browser lets a page act on the user's input for a few seconds (its transient activation).
  p.take_user_input = [this] {
    GtkWindowRecord* rec = window(hid::kWindow);
    return rec && rec->take_user_input(g_get_monotonic_time(), 5 * G_USEC_PER_SEC);
  };
  if (!p.chooser)
    p.chooser = [this](std::vector<hid::ChooserEntry> rows, const hid::ChooserTexts& texts,
                       std::function<void(std::optional<std::string>)> done) {
      return show_chooser(parent_window("main"), std::move(rows), texts, std::move(done));
    };
  return p;
}

}  // namespace shell
