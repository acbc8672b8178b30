/* A small StatusNotifierWatcher for the tests, on the session bus: takes the watcher's name,
 * answers RegisterStatusNotifierItem and prints one line per event on standard output:
 *   "watcher-ready"                  the name is ours
 *   "registered <sender> <service>"  an item registered (printed once the answer is on the bus)
 *   "host-registered"                after SIGUSR1, when started with --no-host
 * With --no-host it says no host is registered until SIGUSR1. The tests act as the host
 * themselves with gdbus calls on the registered item. */
#include <gio/gio.h>
#include <glib-unix.h>
#include <stdio.h>
#include <string.h>

/* Runs a single-threaded D-Bus service from one GLib main loop, so the callbacks share the static
   state without locks. The XML below is parsed at startup and decides which calls and property
   reads reach on_method and on_get. Registrations append to a list that property reads give back,
   and SIGUSR1 flips the host flag that the same reads report. The process runs until the bus name
   is lost or cannot be had. */
static const char introspection[] =
    "<node>"
    "  <interface name='org.kde.StatusNotifierWatcher'>"
    "    <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "    <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "    <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "    <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "    <property name='ProtocolVersion' type='i' access='read'/>"
    "    <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "    <signal name='StatusNotifierHostRegistered'/>"
    "    <signal name='StatusNotifierHostUnregistered'/>"
    "  </interface>"
    "</node>";

static GDBusNodeInfo *node;
/* Owned copies in order of arrival; nothing removes an entry, so a service registered twice is
   listed twice. */
static GPtrArray *items;
static gboolean host = TRUE;
static GDBusConnection *bus;

/* Flushes each line because stdout to a pipe is block-buffered, and a test waiting for the line
   would hang. */
static void say(const char *line) {
  fprintf(stdout, "%s\n", line);
  fflush(stdout);
}

static void on_method(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *iface,
                      const gchar *method, GVariant *params, GDBusMethodInvocation *invocation, gpointer data) {
  (void)path; (void)iface; (void)data;
  const gchar *service = NULL;
  g_variant_get(params, "(&s)", &service);
  if (strcmp(method, "RegisterStatusNotifierItem") == 0) {
    g_ptr_array_add(items, g_strdup(service));
    g_dbus_method_invocation_return_value(invocation, NULL);
    g_dbus_connection_emit_signal(connection, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierItemRegistered", g_variant_new("(s)", service), NULL);
    /* Sending only queues the reply and the signal; the flush blocks until they are written, so
       whoever reads the line below can count on both having left. */
    g_dbus_connection_flush_sync(connection, NULL, NULL);
    gchar *line = g_strdup_printf("registered %s %s", sender, service);
    say(line);
    g_free(line);
  } else {
    /* A host registration gets an empty reply but leaves the host flag alone; only SIGUSR1 raises
       it. */
    g_dbus_method_invocation_return_value(invocation, NULL);
  }
}

static GVariant *on_get(GDBusConnection *connection, const gchar *sender, const gchar *path, const gchar *iface,
                        const gchar *property, GError **error, gpointer data) {
  (void)connection; (void)sender; (void)path; (void)iface; (void)error; (void)data;
  if (strcmp(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(host);
  if (strcmp(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  GVariantBuilder b;
  /* Reached for RegisteredStatusNotifierItems. The explicit type lets an empty list still form a
     valid "as" value. */
  g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
  for (guint i = 0; i < items->len; i++) g_variant_builder_add(&b, "s", g_ptr_array_index(items, i));
  return g_variant_builder_end(&b);
}

/* No setter is needed, since the XML declares each property read-only. */
static const GDBusInterfaceVTable vtable = {on_method, on_get, NULL, {0}};

/* GLib calls this once connected but before it requests the name, so the object already answers
   when clients see the name appear. */
static void on_bus(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)name; (void)data;
  bus = connection;
  g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
}

static void on_name(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection; (void)name; (void)data;
  say("watcher-ready");
}

/* Also called when the bus cannot be reached or another process holds the name; data is the main
   loop. */
static void on_lost(GDBusConnection *connection, const gchar *name, gpointer data) {
  (void)connection; (void)name;
  say("watcher-name-lost");
  g_main_loop_quit(data);
}

/* Dispatched by the main loop, not in signal context, so D-Bus calls and stdio are allowed here. */
static gboolean on_usr1(gpointer data) {
  (void)data;
  host = TRUE;
  /* Before the connection exists only the flag changes, and later property reads pick it up. */
  if (bus) {
    g_dbus_connection_emit_signal(bus, NULL, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                  "StatusNotifierHostRegistered", NULL, NULL);
    g_dbus_connection_flush_sync(bus, NULL, NULL);
  }
  say("host-registered");
  return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--no-host") == 0) host = FALSE;
  node = g_dbus_node_info_new_for_xml(introspection, NULL);
  items = g_ptr_array_new_with_free_func(g_free);
  GMainLoop *loop = g_main_loop_new(NULL, FALSE);
  g_unix_signal_add(SIGUSR1, on_usr1, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name,
                 on_lost, loop, NULL);
  g_main_loop_run(loop);
  /* Only on_lost quits the loop, so getting here means failure. */
  return 1;
}
