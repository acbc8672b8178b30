// Tray icon (StatusNotifierItem and XEmbed), tray menus and native file dialogs of the GTK backend.
#include "gtk_backend.h"

namespace shell {
namespace {

// One binding is allocated per menu item and belongs to that item's signal closure. It points at
// the record without owning it, so the record has to outlive its menu.
struct ItemBinding {
  GtkTrayRecord* tray;
  std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer user_data) {
  auto* b = static_cast<ItemBinding*>(user_data);
  if (b->tray->on_menu) b->tray->on_menu(MenuEvent{b->id});
}

// GDK numbers the buttons 1 left, 2 middle and 3 right. Any other number, such as 8 on a mouse
// with side buttons, is reported as Middle.
MouseButton button_of(guint button) {
  return button == 1 ? MouseButton::Left : button == 3 ? MouseButton::Right : MouseButton::Middle;
}

// GtkStatusIcon and gtk_menu_popup are deprecated in GTK 3, so the functions from here to the
// matching end marker are compiled without those warnings.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

void popup(GtkTrayRecord* tray, GdkEventButton* event) {
  if (!tray->menu) return;
  // The position function takes the status icon as its user data and places the menu beside it.
  // The button and time of the press let GTK tie its input grab to that press.
  gtk_menu_popup(GTK_MENU(tray->menu), nullptr, nullptr, gtk_status_icon_position_menu, tray->icon, event->button,
                 event->time);
}

// Reports the click first, then opens the menu: on a right press, and on a left press while the
// menu also opens on a left click.
gboolean on_tray_press(GtkStatusIcon*, GdkEventButton* event, gpointer user_data) {
  auto* tray = static_cast<GtkTrayRecord*>(user_data);
  // GDK sends the ordinary presses of a double click as well, so a listener gets Click Down, Click
  // Up, Click Down, DoubleClick, Click Up. Returning here keeps the extra event from opening the
  // menu a second time.
  if (event->type == GDK_2BUTTON_PRESS || event->type == GDK_3BUTTON_PRESS) {
    if (tray->on_event) tray->on_event(TrayEvent{TrayEvent::Kind::DoubleClick, button_of(event->button), ButtonState::Down});
    return TRUE;
  }
  const MouseButton button = button_of(event->button);
  if (tray->on_event) tray->on_event(TrayEvent{TrayEvent::Kind::Click, button, ButtonState::Down});
  if (button == MouseButton::Right || (button == MouseButton::Left && tray->menu_on_left_click)) popup(tray, event);
  // TRUE marks the press as handled, so GtkStatusIcon does not go on to emit its own activate or
  // popup-menu signal.
  return TRUE;
}

gboolean on_tray_release(GtkStatusIcon*, GdkEventButton* event, gpointer user_data) {
  auto* tray = static_cast<GtkTrayRecord*>(user_data);
  // A release has the same kind as a press and differs in the button state, so a listener that
  // counts clicks has to look at the state.
  if (tray->on_event) tray->on_event(TrayEvent{TrayEvent::Kind::Click, button_of(event->button), ButtonState::Up});
  return TRUE;
}

G_GNUC_END_IGNORE_DEPRECATIONS

void add_filters(GtkFileChooser* chooser, const Json& options) {
  const auto it = options.find("filters");
  // Without a filter array the chooser gets no filter and shows every file.
  if (it == options.end() || !it->is_array()) return;
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    const std::string name = f.value("name", std::string());
    gtk_file_filter_set_name(filter, name.c_str());
    // An extension is given without its dot: "png" becomes the pattern "*.png". Entries that are
    // not strings are passed over.
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& ext : f["extensions"])
        if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
    // The chooser takes over the filter's floating reference, so there is nothing to unref here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A title of another type than string counts as missing, while an empty string is used as it is.
std::string title_of(const Json& options, const char* fallback) {
  const auto it = options.find("title");
  return it != options.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Shows the dialog and returns at once; `done` runs later, from the main loop, when the user
// answers. It receives the chooser, still alive at that point, and whether the answer was Accept.
template <class Done>
void run_chooser(GtkFileChooserNative* native, Done done) {
  struct Box {
    Done done;
  };
  // The signal closure owns the box. The idle unref finalizes the dialog, which drops the closure,
  // which deletes the box, so `done` and what it captured live as long as the dialog.
  auto* box = new Box{std::move(done)};
  g_signal_connect_data(
      native, "response",
      G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer p) {
        auto* b = static_cast<Box*>(p);
        // Cancelling or closing the dialog also gets here, with false, so the caller hears of a
        // refusal too.
        b->done(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
        // Freed once the event that closed it is fully handled, not from inside its handler.
        g_idle_add_once([](gpointer d) { g_object_unref(d); }, dialog);
      }),
      box, [](gpointer p, GClosure*) { delete static_cast<Box*>(p); }, GConnectFlags(0));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

}  // namespace

GtkWidget* GtkBackend::build_menu(GtkTrayRecord& tray, const Menu& menu) {
  GtkWidget* m = gtk_menu_new();
  // Takes over the menu's floating reference. The caller owns the result and has to both destroy
  // and unref it, as set_tray_menu and destroy_tray do.
  g_object_ref_sink(m);
  for (const auto& item : menu.items) {
    GtkWidget* w = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(w, item.enabled);
    g_signal_connect_data(w, "activate", G_CALLBACK(on_item_activate), new ItemBinding{&tray, item.id},
                          [](gpointer p, GClosure*) { delete static_cast<ItemBinding*>(p); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(m), w);
  }
  // GtkMenu overrides show_all to show its items and not itself, so nothing pops up here.
  gtk_widget_show_all(m);
  return m;
}

Expected<std::uint64_t> GtkBackend::create_tray(const TrayConfig& config, std::function<void(const MenuEvent&)> on_menu,
                                                std::function<void(const TrayEvent&)> on_event) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto rec = std::make_unique<GtkTrayRecord>();
  // The callbacks are stored before any signal is connected, so the first event already finds
  // them.
  rec->on_menu = std::move(on_menu);
  rec->on_event = std::move(on_event);
  rec->menu_on_left_click = config.menu_on_left_click;
  rec->icon = gtk_status_icon_new();
  // RGBA takes four bytes a pixel, so a 32x32 icon needs 32 * 32 * 4 = 4096 bytes. With a shorter
  // buffer the pixbuf would read past its end, so such an icon is left out and the tray is made
  // without a picture.
  if (config.icon && config.icon->width > 0 && config.icon->rgba.size() >= std::size_t{config.icon->width} * config.icon->height * 4) {
    // g_bytes_new copies the pixels and the pixbuf holds its own reference to the copy, so neither
    // depends on `config` after this.
    GBytes* bytes = g_bytes_new(config.icon->rgba.data(), config.icon->rgba.size());
    GdkPixbuf* pb = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(config.icon->width),
                                              static_cast<int>(config.icon->height), static_cast<int>(config.icon->width * 4));
    g_bytes_unref(bytes);
    if (pb) {
      gtk_status_icon_set_from_pixbuf(rec->icon, pb);
      g_object_unref(pb);
    }
  }
  gtk_status_icon_set_tooltip_text(rec->icon, config.tooltip.c_str());
  gtk_status_icon_set_title(rec->icon, config.tooltip.c_str());
  rec->menu = build_menu(*rec, config.menu);
  g_signal_connect(rec->icon, "button-press-event", G_CALLBACK(on_tray_press), rec.get());
  g_signal_connect(rec->icon, "button-release-event", G_CALLBACK(on_tray_release), rec.get());
  gtk_status_icon_set_visible(rec->icon, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
#ifdef VORNAX08_PROBE
  probe::on_tray_created(rec->icon);
  probe::on_tray_menu(config.menu);
#endif
  // The StatusNotifierItem over the same menu; while a tray host shows it, the XEmbed icon hides,
  // so a desktop with both kinds of tray shows one icon.
  GtkTrayRecord* tray = rec.get();
  SniHandlers handlers;
  // These handlers capture the bare record. The record owns the SniItem that holds them, and
  // destroy_tray drops that item first.
  handlers.on_event = [tray](const TrayEvent& e) {
    if (tray->on_event) tray->on_event(e);
  };
  handlers.on_shown = [tray](bool shown) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(tray->icon, !shown);
    G_GNUC_END_IGNORE_DEPRECATIONS
#ifdef VORNAX08_PROBE
    probe::on_sni_shown(shown, tray->sni ? tray->sni->service() : std::string());
#endif
  };
  // The token is kept by the backend and not by the tray, so a newer one replaces the last,
  // whichever icon it came from.
  handlers.on_activation_token = [this](std::string token) { activation_token_ = std::move(token); };
  rec->sni = std::make_unique<SniItem>(SniConfig{context_->identifier, config.tooltip, config.icon}, std::move(handlers));
  // The SniItem gets the same menu widget that the XEmbed icon pops up, so both have to be
  // switched whenever the menu is replaced.
  rec->sni->set_menu(rec->menu);
  const std::uint64_t id = next_tray_++;
  // Moving the pointer into the map leaves the record at its address, which the signal handlers,
  // the item bindings and the lambdas above rely on.
  trays_.emplace(id, std::move(rec));
  return id;
}

Status GtkBackend::set_tray_menu(std::uint64_t id, const Menu& menu) {
  auto it = trays_.find(id);
  if (it == trays_.end()) return Error{"no such tray icon"};
  GtkTrayRecord& tray = *it->second;
  // The old menu is destroyed last, once the record and the SniItem both point at the new one, so
  // neither is left holding a dead widget.
  GtkWidget* old = tray.menu;
  tray.menu = build_menu(tray, menu);
  if (tray.sni) tray.sni->set_menu(tray.menu);
  if (old) {
    gtk_widget_destroy(old);
    g_object_unref(old);
  }
#ifdef VORNAX08_PROBE
  probe::on_tray_menu(menu);
#endif
  return std::nullopt;
}

// True when either form of the icon can be seen. The XEmbed icon has to be both visible and
// embedded, as on_shown hides it while a tray host shows the other. An unknown id gives false.
bool GtkBackend::tray_shown(std::uint64_t id) {
  auto it = trays_.find(id);
  if (it == trays_.end()) return false;
  const GtkTrayRecord& tray = *it->second;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const bool embedded = tray.icon && gtk_status_icon_get_visible(tray.icon) && gtk_status_icon_is_embedded(tray.icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return embedded || (tray.sni && tray.sni->shown());
}

// Signal handlers hold the record: they are disconnected before it goes.
void GtkBackend::destroy_tray(GtkTrayRecord& tray) {
  // This goes first because its handlers reach into the record and its on_shown touches the status
  // icon released below.
  tray.sni.reset();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (tray.icon) {
    // Matches on the user data, so it removes both the press and the release handler that
    // create_tray connected with this record.
    g_signal_handlers_disconnect_by_data(tray.icon, &tray);
    gtk_status_icon_set_visible(tray.icon, FALSE);
    g_object_unref(tray.icon);
    // With the pointers cleared, a second call on the same record does nothing.
    tray.icon = nullptr;
  }
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (tray.menu) {
    // Destroying the items frees their bindings to the record.
    gtk_widget_destroy(tray.menu);
    g_object_unref(tray.menu);
    tray.menu = nullptr;
  }
}

// An unknown label or a hidden window gives null, and the dialog then opens without a parent.
GtkWindow* GtkBackend::parent_window(std::string_view label) {
  GtkWindowRecord* rec = window(label);
  return rec && gtk_widget_get_visible(rec->window) ? GTK_WINDOW(rec->window) : nullptr;
}

void GtkBackend::save_dialog(std::string_view parent, const Json& options,
                             std::function<void(std::optional<std::string>)> done) {
  const std::string title = title_of(options, "Save");
  GtkFileChooserNative* native =
      gtk_file_chooser_native_new(title.c_str(), parent_window(parent), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const std::string def = options.contains("defaultPath") && options["defaultPath"].is_string()
                              ? options["defaultPath"].get<std::string>() : "";
  if (!def.empty()) {
    // An absolute path is split: "/home/a/note.txt" opens the folder "/home/a" with "note.txt" as
    // the name. Anything else is put in the name field whole, and the chooser picks the folder.
    if (g_path_is_absolute(def.c_str())) {
      gchar* dir = g_path_get_dirname(def.c_str());
      gchar* base = g_path_get_basename(def.c_str());
      gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    } else {
      gtk_file_chooser_set_current_name(chooser, def.c_str());
    }
  }
  add_filters(chooser, options);
  run_chooser(native, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
    // GTK returns null for a choice that has no local path. That is reported as nullopt, the same
    // as a cancelled dialog.
    gchar* file = accepted ? gtk_file_chooser_get_filename(c) : nullptr;
    if (!file) return done(std::nullopt);
    std::string path(file);
    g_free(file);
    done(path);
  });
}

void GtkBackend::open_dialog(std::string_view parent, const Json& options,
                             std::function<void(std::vector<std::string>)> done) {
  const std::string title = title_of(options, "Open");
  const bool directory = options.value("directory", false);
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), parent_window(parent), directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  gtk_file_chooser_set_select_multiple(chooser, options.value("multiple", false));
  const std::string def = options.contains("defaultPath") && options["defaultPath"].is_string()
                              ? options["defaultPath"].get<std::string>() : "";
  // Here the default path is the folder to open, not a file to split as in save_dialog, and a
  // relative one is ignored.
  if (!def.empty() && g_path_is_absolute(def.c_str())) gtk_file_chooser_set_current_folder(chooser, def.c_str());
  add_filters(chooser, options);
  run_chooser(native, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
    std::vector<std::string> paths;
    if (accepted) {
      // The caller owns both the list and its strings: each string is copied and freed in the
      // loop, then the list itself is freed. A cancelled dialog reports an empty vector.
      GSList* files = gtk_file_chooser_get_filenames(c);
      for (GSList* f = files; f; f = f->next) {
        paths.emplace_back(static_cast<char*>(f->data));
        g_free(f->data);
      }
      g_slist_free(files);
    }
    done(std::move(paths));
  });
}

}  // namespace shell
