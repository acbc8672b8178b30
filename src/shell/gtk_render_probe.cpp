// What the machine offers for drawing: a DRM render node, and the GL renderer of the display.
// Kept apart from the backend because the X11 headers define names (Status, None) that clash
// with the shell's own.
#include "gtk_render_probe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <cstring>

namespace shell {

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (std::strncmp(name, "renderD", 7) == 0) found = true;
  g_dir_close(dir);
  return found;
}

// The GL renderer that the window's display offers (an OpenGL ES 2 context on a 1x1 pbuffer),
// or "" when it offers none. The EGL display is not terminated: the toolkit and the web view
// may share it.
std::string display_gl_renderer(GdkDisplay* display) {
  EGLDisplay egl = EGL_NO_DISPLAY;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    egl = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    egl = eglGetPlatformDisplay(EGL_PLATFORM_WAYLAND_KHR, gdk_wayland_display_get_wl_display(display), nullptr);
#endif
  if (egl == EGL_NO_DISPLAY || !eglInitialize(egl, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_ES_API)) return {};
  const EGLint config_attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(egl, config_attrs, &config, 1, &count) || count < 1) return {};
  const EGLint context_attrs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext gl = eglCreateContext(egl, config, EGL_NO_CONTEXT, context_attrs);
  if (gl == EGL_NO_CONTEXT) return {};
  const EGLint surface_attrs[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(egl, config, surface_attrs);
  std::string renderer;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if (surface != EGL_NO_SURFACE && get_string && eglMakeCurrent(egl, surface, surface, gl)) {
    constexpr unsigned int kGlRenderer = 0x1F01;
    if (const unsigned char* text = get_string(kGlRenderer)) renderer = reinterpret_cast<const char*>(text);
    eglMakeCurrent(egl, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(egl, surface);
  eglDestroyContext(egl, gl);
  eglReleaseThread();
  return renderer;
}

}  // namespace shell
