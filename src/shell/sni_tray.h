// The tray icon as a StatusNotifierItem on the session bus, the tray protocol of today's Linux
// desktops (Plasma, GNOME with its AppIndicator extension, Xfce, Cinnamon, MATE, LXQt, wlroots
// bars). Internal to the GTK backend.
//
// The item exports one object, /StatusNotifierItem, answering only org.kde.StatusNotifierItem
// (plus the bus's standard Properties, Introspectable and Peer), and its menu at /MenuBar through
// the dbusmenu interface, mirrored from the same GtkMenu the XEmbed icon pops up, so that both
// trays activate the very same items. It registers with org.kde.StatusNotifierWatcher whenever
// one is on the bus, and follows the watcher coming, going and coming back.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

#include "shell.h"

typedef struct _DbusmenuServer DbusmenuServer;
typedef struct _DbusmenuMenuitem DbusmenuMenuitem;

namespace shell {

struct SniConfig {
  std::string id;     // the application's identifier
  std::string title;  // title and tooltip
  std::optional<Icon> icon;
};

struct SniHandlers {
  std::function<void(const TrayEvent&)> on_event;  // Activate is a left click, and so on
  std::function<void(bool shown)> on_shown;       // a tray host took the item, or lost it
  std::function<void(std::string token)> on_activation_token;  // the host's token for raising a window
};

class SniItem {
 public:
  // Connects to the session bus in the background; nothing is shown without one.
  SniItem(SniConfig config, SniHandlers handlers);
  ~SniItem();
  SniItem(const SniItem&) = delete;
  SniItem& operator=(const SniItem&) = delete;

  // Mirrors `menu` (kept alive by the caller while set) as the item's menu.
  void set_menu(GtkWidget* menu);
  // True while a watcher with a host has taken the item's registration.
  bool shown() const { return shown_; }
  // The item's bus name, once it has one.
  const std::string& service() const { return service_; }

 private:
  static void on_bus(GObject*, GAsyncResult* result, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer self);
  static void on_watcher_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                GVariant*, gpointer self);
  static void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer self);
  void start_registration();
  void set_shown(bool shown);

  SniConfig config_;
  SniHandlers handlers_;
  GCancellable* cancellable_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* node_ = nullptr;
  guint object_id_ = 0;
  guint name_id_ = 0;
  guint watch_id_ = 0;
  guint signal_id_ = 0;
  std::string service_;
  std::string watcher_owner_;
  unsigned generation_ = 0;  // bumped when the watcher changes, so late replies are dropped
  bool host_ = false;
  bool shown_ = false;
  GVariant* pixmaps_ = nullptr;  // a(iiay), floating reference sunk at construction
  DbusmenuServer* menu_server_ = nullptr;
  DbusmenuMenuitem* menu_root_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace shell
