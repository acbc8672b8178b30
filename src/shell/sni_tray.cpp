/*
 * Publishes a tray item and its menu on the session bus and turns a tray host's calls into handler
 * events. The constructor only starts the connection; on_bus then exports the object and the menu,
 * takes a service name and looks out for the watcher, whose arrival starts registration as two
 * chained calls. set_shown tells the owner whether the item is seen. generation_ rises when the
 * watcher or its hosts change, so that replies to earlier calls are recognised as late. The shared
 * cancellable lets callbacks that run after the destructor leave before they touch the item.
 */
#include "sni_tray.h"

#include <libdbusmenu-glib/server.h>
#include <libdbusmenu-gtk/parser.h>
#include <unistd.h>

#include <atomic>
#include <memory>

namespace shell {
namespace {

constexpr char kItemPath[] = "/StatusNotifierItem";
constexpr char kMenuPath[] = "/MenuBar";
constexpr char kWatcherName[] = "org.kde.StatusNotifierWatcher";
constexpr char kWatcherPath[] = "/StatusNotifierWatcher";

// GDBus checks the arguments of incoming calls against this description before on_method sees
// them, so the types read there must match it.
constexpr char kIntrospection[] = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <method name="ProvideXdgActivationToken"><arg name="token" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
  </interface>
</node>)xml";

// The sizes handed to hosts; they pick the nearest and scale.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48, 64};

// The icon as the protocol's pixmaps: 32-bit ARGB, network byte order, one per size.
GVariant* make_pixmaps(const std::optional<Icon>& icon) {
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(iiay)"));
  // Widening to size_t first keeps the product from being computed in a narrower type. No icon, or
  // one with too few bytes, gives a valid empty array.
  if (icon && icon->width > 0 && icon->height > 0 &&
      icon->rgba.size() >= std::size_t{icon->width} * icon->height * 4) {
    GBytes* bytes = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    GdkPixbuf* full = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                                static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
    g_bytes_unref(bytes);
    for (int size : kPixmapSizes) {
      GdkPixbuf* pb = gdk_pixbuf_scale_simple(full, size, size, GDK_INTERP_HYPER);
      if (!pb) continue;
      // Source rows may be padded, so they are stepped by the stride, while the output is packed:
      // at size 16, row 1 starts at byte 64 of argb.
      const int stride = gdk_pixbuf_get_rowstride(pb);
      const guchar* px = gdk_pixbuf_read_pixels(pb);
      std::string argb(static_cast<std::size_t>(size) * size * 4, '\0');
      for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
          const guchar* p = px + y * stride + x * 4;
          char* q = argb.data() + (static_cast<std::size_t>(y) * size + x) * 4;
          // The source holds R, G, B, A and the output A, R, G, B: 11 22 33 FF becomes FF 11 22
          // 33. Writing single bytes gives the same order on any machine.
          q[0] = static_cast<char>(p[3]);
          q[1] = static_cast<char>(p[0]);
          q[2] = static_cast<char>(p[1]);
          q[3] = static_cast<char>(p[2]);
        }
      g_object_unref(pb);
      GVariant* data = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
      g_variant_builder_add(&list, "(ii@ay)", size, size, data);
    }
    g_object_unref(full);
  }
  // Sinking the floating reference makes it a real one owned by the caller. Otherwise the first
  // use in a reply would consume it, while on_get_property hands the value out repeatedly.
  return g_variant_ref_sink(g_variant_builder_end(&list));
}

// The counter keeps names distinct when one process makes several items: in process 4321 the first
// name ends in -4321-1 and the second in -4321-2.
std::string next_service_name() {
  static std::atomic<unsigned> counter{0};
  return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

bool cancelled(GError* error) { return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }

// The state an asynchronous call needs to find its item again, and to know whether it is late.
struct Pending {
  SniItem* item;
  unsigned generation;
};

}  // namespace

SniItem::SniItem(SniConfig config, SniHandlers handlers)
    : config_(std::move(config)), handlers_(std::move(handlers)), cancellable_(g_cancellable_new()) {
  pixmaps_ = make_pixmaps(config_.icon);
  node_ = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Returns before the bus is there. on_bus gets the raw this pointer, so the object must stay at
  // its address until it is destroyed.
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &SniItem::on_bus, this);
}

SniItem::~SniItem() {
  // Comes first so that calls still in flight end as cancelled; their callbacks then return
  // without reading the item, which no longer exists when they run.
  g_cancellable_cancel(cancellable_);
  if (bus_) {
    // The signal, watch and object registrations call back with this item as their data, so they
    // must end before it does.
    if (signal_id_) g_dbus_connection_signal_unsubscribe(bus_, signal_id_);
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (name_id_) g_bus_unown_name(name_id_);
    if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  }
  if (menu_server_) g_object_unref(menu_server_);
  if (menu_root_) g_object_unref(menu_root_);
  // Replies already queued (a menu's last "quit" among them) still reach the host.
  if (bus_) {
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  if (node_) g_dbus_node_info_unref(node_);
  if (pixmaps_) g_variant_unref(pixmaps_);
  g_object_unref(cancellable_);
}

// May be called before the bus is there: the widget is then just remembered, and on_bus calls
// again with it. A null menu leaves the exported one in place. No reference to the widget is taken
// here.
void SniItem::set_menu(GtkWidget* menu) {
  menu_ = menu;
  if (!menu_server_ || !menu_) return;
  DbusmenuMenuitem* root = dbusmenu_gtk_parse_menu_structure(menu_);
  dbusmenu_server_set_root(menu_server_, root);
  if (menu_root_) g_object_unref(menu_root_);
  menu_root_ = root;
}

void SniItem::on_bus(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (!bus) {
    // Cancelled: the item is gone. Otherwise no session bus: the XEmbed icon stays the tray.
    g_clear_error(&error);
    return;
  }
  auto* self = static_cast<SniItem*>(data);
  self->bus_ = bus;
  static const GDBusInterfaceVTable vtable{&SniItem::on_method, &SniItem::on_get_property, nullptr, {}};
  // The object and the menu are exported before the name is taken and the watch begins, so that a
  // host told of the service finds them there.
  self->object_id_ = g_dbus_connection_register_object(bus, kItemPath, self->node_->interfaces[0], &vtable, self,
                                                       nullptr, nullptr);
  // The menu server takes the same (shared) session connection.
  self->menu_server_ = dbusmenu_server_new(kMenuPath);
  // Exports a menu that was set before the connection existed. It must follow the creation of the
  // server, without which set_menu returns early.
  self->set_menu(self->menu_);
  self->service_ = next_service_name();
  self->name_id_ = g_bus_own_name_on_connection(bus, self->service_.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                                                nullptr, nullptr, nullptr, nullptr);
  self->watch_id_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                   &SniItem::on_watcher_appeared, &SniItem::on_watcher_vanished,
                                                   self, nullptr);
  self->signal_id_ = g_dbus_connection_signal_subscribe(bus, kWatcherName, kWatcherName, nullptr, kWatcherPath,
                                                        nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &SniItem::on_watcher_signal,
                                                        self, nullptr);
}

void SniItem::on_watcher_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  self->watcher_owner_ = owner ? owner : "";
  // Makes replies to calls sent to an earlier watcher late; the item counts as hidden until this
  // one has answered.
  ++self->generation_;
  self->set_shown(false);
  self->start_registration();
}

void SniItem::on_watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  self->watcher_owner_.clear();
  ++self->generation_;
  self->set_shown(false);
}

// Asks whether the watcher has a host, then registers; shown once both answers are in, so that
// the watcher's reply is the last word on whether the item is seen.
void SniItem::start_registration() {
  // The generation is copied when the call starts. If the watcher or its hosts change before the
  // reply, the two numbers differ and the reply is dropped.
  auto* pending = new Pending{this, generation_};
  g_dbus_connection_call(
      bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, -1, cancellable_,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        // Must come before p->item is used. The unique_ptr frees the Pending on this and every
        // other return.
        if (cancelled(error)) return g_error_free(error);
        SniItem* self = p->item;
        if (p->generation != self->generation_) {
          if (reply) g_variant_unref(reply);
          g_clear_error(&error);
          return;
        }
        // A watcher that cannot tell is taken to have its host, as most run inside one.
        self->host_ = true;
        if (reply) {
          GVariant* value = nullptr;
          g_variant_get(reply, "(v)", &value);
          if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) self->host_ = g_variant_get_boolean(value);
          g_variant_unref(value);
          g_variant_unref(reply);
        }
        g_clear_error(&error);
        // p is freed when this callback returns, so the second call needs a Pending of its own.
        auto* next = new Pending{self, self->generation_};
        g_dbus_connection_call(
            self->bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
            g_variant_new("(s)", self->service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, self->cancellable_,
            [](GObject* source2, GAsyncResult* result2, gpointer data2) {
              std::unique_ptr<Pending> q(static_cast<Pending*>(data2));
              GError* err = nullptr;
              GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source2), result2, &err);
              if (cancelled(err)) return g_error_free(err);
              if (r) g_variant_unref(r);
              const bool ok = err == nullptr;
              g_clear_error(&err);
              // Registration alone is not enough: a watcher that accepts the item but reports no
              // host leaves it hidden.
              if (q->generation == q->item->generation_) q->item->set_shown(ok && q->item->host_);
            },
            next);
      },
      pending);
}

void SniItem::on_watcher_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                const gchar* signal, GVariant*, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  // Signals carry the sender's unique bus name, as watcher_owner_ does, so one still queued from a
  // replaced watcher is ignored.
  if (!sender || self->watcher_owner_ != sender) return;
  const std::string name(signal);
  if (name == "StatusNotifierHostRegistered" && !self->shown_) {
    // A host came to a watcher that had none: register again, which it now shows.
    ++self->generation_;
    self->start_registration();
  } else if (name == "StatusNotifierHostUnregistered") {
    // Another host may remain, so the item is hidden and the watcher asked again. Raising the
    // generation keeps a registration still in flight from showing the item on old information.
    ++self->generation_;
    self->set_shown(false);
    self->start_registration();
  }
}

void SniItem::set_shown(bool shown) {
  // The handler hears of changes only, so callers may pass the same state repeatedly.
  if (shown == shown_) return;
  shown_ = shown;
  if (handlers_.on_shown) handlers_.on_shown(shown);
}

void SniItem::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                        GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  const std::string name(method);
  // Answer first: a handler may end the program.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // Each click becomes one Down event with no matching Up. Nothing in this method reads self after
  // a handler has run. Scroll is answered and otherwise ignored.
  auto report = [self](TrayEvent::Kind kind, MouseButton button) {
    if (self->handlers_.on_event) self->handlers_.on_event(TrayEvent{kind, button, ButtonState::Down});
  };
  if (name == "Activate") {
    report(TrayEvent::Kind::Click, MouseButton::Left);
  } else if (name == "SecondaryActivate") {
    report(TrayEvent::Kind::Click, MouseButton::Middle);
  } else if (name == "ContextMenu") {
    report(TrayEvent::Kind::Click, MouseButton::Right);
  } else if (name == "ProvideXdgActivationToken") {
    const gchar* token = nullptr;
    // The format &s borrows the string from params, so the pointer is valid only as long as params
    // is.
    g_variant_get(params, "(&s)", &token);
    if (token && token[0] && self->handlers_.on_activation_token) self->handlers_.on_activation_token(token);
  }
}

GVariant* SniItem::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
                                   GError** error, gpointer data) {
  auto* self = static_cast<SniItem*>(data);
  const std::string name(property);
  const auto empty_pixmaps = [] { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); };
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(self->config_.id.c_str());
  if (name == "Title") return g_variant_new_string(self->config_.title.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  // GDBus consumes the reference returned here, so one is added to keep pixmaps_ alive. The
  // ToolTip tuple below takes its own reference and needs no such step.
  if (name == "IconPixmap") return g_variant_ref(self->pixmaps_);
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName")
    return g_variant_new_string("");
  if (name == "ToolTip")
    return g_variant_new("(s@a(iiay)ss)", "", self->pixmaps_, self->config_.title.c_str(), "");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);  // a left click activates
  if (name == "Menu") return g_variant_new_object_path(kMenuPath);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace shell
