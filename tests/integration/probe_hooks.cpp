// Test-only observation points compiled into the probe build of the host (never the product):
// lines on standard output that the integration tests wait for, and a page script taken from
// $VORNAX08_PROBE_SCRIPT that reports back over its own message channel.
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>


#include "gtk_backend.h"

namespace shell::probe {
namespace {

void say(const std::string& line) {
  std::fprintf(stdout, "probe: %s\n", line.c_str());
  std::fflush(stdout);
}

void on_probe_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = jsc_value_to_json(value, 0);
  say(std::string("page ") + (json ? json : "null"));
  g_free(json);
}

void on_embedded(GObject* object, GParamSpec*, gpointer) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* icon = GTK_STATUS_ICON(object);
  if (gtk_status_icon_is_embedded(icon))
    say("tray-embedded " + std::to_string(gtk_status_icon_get_x11_window_id(icon)));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// With $VORNAX08_PROBE_STALLS set: a 10 ms timer on the main loop, and each second a line with
// the longest gap between two of its ticks so far ("stall-max <ms>"): how long the loop was kept
// from its work. The timer starts while the window is made, before the loop runs: the time to
// its first tick (the rest of the start, the tray among it) is said once on its own
// ("loop-start <ms>"), not counted as a gap.
struct StallMeter {
  gint64 started = 0;
  gint64 last = 0;  // 0 until the first tick
  gint64 worst = 0;
  gint64 said = 0;
};

// The time of the meter's latest tick, for the stack watchdog's thread.
std::atomic<gint64> last_tick{0};

// With $VORNAX08_PROBE_STALL_STACKS=<ms> as well: a watchdog thread that, while the meter has
// not ticked for that long, has the main thread write its stack every 20 ms, to standard error
// or to the file $VORNAX08_PROBE_STACK_LOG ("probe-stack <now µs> <ms since the tick>", the
// frames as backtrace_symbols_fd writes them, "probe-stack end"). For finding what holds the
// loop; the frames of libraries without symbols are offsets (addr2line, objdump). Once the loop
// ticks again, one line says where the main thread's time went while it was held, from the
// kernel's accounts of the thread: "probe-stall <ms> run <ms> wait <ms> minflt <n> majflt <n>".
// Run is time on a processor (its own code, or the kernel's on its behalf, page faults among
// it); wait is time it was ready to run with no processor free; the rest it slept (a lock, a
// poll).
pthread_t main_thread;
int stack_fd = 2;
int stack_signal = 0;

// Writes `value` in decimal at `at`; gives the end. Safe in a signal handler.
char* put_number(char* at, long long value) {
  char digits[24];
  int n = 0;
  if (value < 0) {
    *at++ = '-';
    value = -value;
  }
  do digits[n++] = static_cast<char>('0' + value % 10); while ((value /= 10) > 0);
  while (n > 0) *at++ = digits[--n];
  return at;
}

void on_stack_signal(int) {
  void* frames[128];
  const int n = backtrace(frames, 128);
  const gint64 now = g_get_monotonic_time();
  char head[80] = "probe-stack ";
  char* end = put_number(head + 12, now);
  *end++ = ' ';
  end = put_number(end, (now - last_tick.load()) / 1000);
  *end++ = '\n';
  (void)!write(stack_fd, head, static_cast<std::size_t>(end - head));
  backtrace_symbols_fd(frames, n, stack_fd);
  (void)!write(stack_fd, "probe-stack end\n", 16);
}

// A thread's time on a processor and waiting for one (schedstat), and its page faults (stat).
struct ThreadTimes {
  gint64 at = 0;  // when read; 0 for none
  long long run_ns = 0, wait_ns = 0, minflt = 0, majflt = 0;
};

ThreadTimes read_thread_times(pid_t tid) {
  ThreadTimes t;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
  if (FILE* f = std::fopen(path, "re")) {
    if (std::fscanf(f, "%lld %lld", &t.run_ns, &t.wait_ns) != 2) t.run_ns = t.wait_ns = 0;
    std::fclose(f);
  }
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
  if (FILE* f = std::fopen(path, "re")) {
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    buf[n] = '\0';
    std::fclose(f);
    // After the name's closing parenthesis: state, then fields 4..; minflt is field 10, majflt 12.
    if (const char* rest = std::strrchr(buf, ')')) {
      long long field[10] = {};
      char state = 0;
      if (std::sscanf(rest + 1, " %c %lld %lld %lld %lld %lld %lld %lld %lld %lld", &state, &field[0], &field[1],
                      &field[2], &field[3], &field[4], &field[5], &field[6], &field[7], &field[8]) == 10) {
        t.minflt = field[6];
        t.majflt = field[8];
      }
    }
  }
  t.at = g_get_monotonic_time();
  return t;
}

void start_stack_watchdog() {
  const char* ms = g_getenv("VORNAX08_PROBE_STALL_STACKS");
  if (!ms || std::atoll(ms) <= 0) return;
  const gint64 threshold = std::atoll(ms) * 1000;
  main_thread = pthread_self();
  if (const char* log = g_getenv("VORNAX08_PROBE_STACK_LOG"); log && *log) {
    const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) stack_fd = fd;
  }
  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder now, not in the handler
  stack_signal = SIGRTMIN + 5;
  struct sigaction action {};
  action.sa_handler = on_stack_signal;
  action.sa_flags = SA_RESTART;
  sigaction(stack_signal, &action, nullptr);
  const pid_t tid = getpid();  // this is the main thread
  std::thread([threshold, tid] {
    // Samples of the main thread's accounts, the latest ones in a ring; a stall is measured from
    // the last one taken before its last tick.
    ThreadTimes ring[64];
    unsigned next = 0;
    gint64 held_tick = 0;
    ThreadTimes held_from;
    for (;;) {
      g_usleep(20 * 1000);
      const gint64 tick = last_tick.load();
      if (g_get_monotonic_time() - tick > threshold) {
        if (held_tick != tick) {
          held_tick = tick;
          held_from = ThreadTimes{};
          for (const ThreadTimes& t : ring)
            if (t.at != 0 && t.at <= tick && t.at > held_from.at) held_from = t;
        }
        pthread_kill(main_thread, stack_signal);
        continue;
      }
      ThreadTimes now = read_thread_times(tid);
      if (held_tick != 0 && held_from.at != 0) {
        char line[160];
        const int n = std::snprintf(line, sizeof line, "probe-stall %lld run %lld wait %lld minflt %lld majflt %lld\n",
                                    static_cast<long long>((tick - held_tick) / 1000), (now.run_ns - held_from.run_ns) / 1000000,
                                    (now.wait_ns - held_from.wait_ns) / 1000000, now.minflt - held_from.minflt,
                                    now.majflt - held_from.majflt);
        if (n > 0) (void)!write(stack_fd, line, static_cast<std::size_t>(n));
      }
      held_tick = 0;
      ring[next++ % 64] = now;
    }
  }).detach();
}

void start_stall_meter() {
  if (!g_getenv("VORNAX08_PROBE_STALLS")) return;
  auto* meter = new StallMeter{g_get_monotonic_time(), 0, 0, g_get_monotonic_time()};
  last_tick.store(meter->started);
  start_stack_watchdog();
  g_timeout_add_full(G_PRIORITY_HIGH, 10, [](gpointer p) -> gboolean {
    auto* m = static_cast<StallMeter*>(p);
    const gint64 now = g_get_monotonic_time();
    if (m->last == 0)
      say("loop-start " + std::to_string((now - m->started) / 1000));
    else
      m->worst = std::max(m->worst, now - m->last - 10 * 1000);
    m->last = now;
    last_tick.store(now);
    if (now - m->said >= G_USEC_PER_SEC) {
      m->said = now;
      say("stall-max " + std::to_string(m->worst / 1000));
    }
    return G_SOURCE_CONTINUE;
  }, meter, [](gpointer p) { delete static_cast<StallMeter*>(p); });
}

}  // namespace

void on_content_manager(WebKitUserContentManager* manager) {
  start_stall_meter();
  const char* path = g_getenv("VORNAX08_PROBE_SCRIPT");
  if (!path) return;
  std::ifstream in(path, std::ios::binary);
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  webkit_user_content_manager_register_script_message_handler(manager, "probe");
  g_signal_connect(manager, "script-message-received::probe", G_CALLBACK(on_probe_message), nullptr);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

void on_load_finished(const char* uri) { say(std::string("loaded ") + (uri ? uri : "")); }

void on_tray_menu(const Menu& menu) {
  std::string line = "tray-menu";
  for (const auto& item : menu.items) line += " " + item.id + "=" + item.text;
  say(line);
}

void on_hid_chooser(const std::vector<hid::ChooserEntry>& rows) {
  std::string line = "hid-chooser " + std::to_string(rows.size());
  for (const auto& row : rows) {
    char ids[16];
    std::snprintf(ids, sizeof ids, "%04x:%04x", row.vendor_id, row.product_id);
    line += " [" + row.name + " " + ids + (row.problem.empty() ? "" : " " + row.problem) + "]";
  }
  say(line);
}

std::optional<vornax::WindowConfig> second_window(const vornax::WindowConfig& created) {
  if (created.label != "main" || !g_getenv("VORNAX08_PROBE_SECOND_WINDOW")) return std::nullopt;
  vornax::WindowConfig second = created;
  second.label = "second";
  second.title = created.title + " second";
  second.center = false;
  return second;
}

void on_tray_created(GtkStatusIcon* icon) {
  say("tray-created");
  g_signal_connect(icon, "notify::embedded", G_CALLBACK(on_embedded), nullptr);
}

void on_sni_shown(bool shown, const std::string& service) { say(shown ? "sni-shown " + service : "sni-hidden"); }

}  // namespace shell::probe
