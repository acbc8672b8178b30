// The one X11-only call of the GTK backend.
#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

namespace shell {

guint32 x11_server_time(GdkWindow* window) {
#ifdef GDK_WINDOWING_X11
  if (window && GDK_IS_X11_WINDOW(window)) return gdk_x11_get_server_time(window);
#endif
  (void)window;
  return GDK_CURRENT_TIME;
}

}  // namespace shell
