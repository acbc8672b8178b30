// The probe build's HID source over a real Unix socket, driven on GLib's main context: a device
// side that stops reading never holds the calls (they queue, and a bound refuses more), input
// still flows meanwhile, and everything queued is written in order once it reads again.
#include <gtest/gtest.h>

#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include <nlohmann/json.hpp>

#include "hid_socket_codec.h"
#include "hid_socket_source.h"
#include "temp_dir.h"

namespace {

using shell::hid::Bytes;

struct Events final : shell::hid::SourceEvents {
  std::vector<std::string> attached_ids, detached_ids;
  std::vector<Bytes> inputs;
  void attached(shell::hid::InterfaceInfo info) override { attached_ids.push_back(info.id); }
  void detached(const std::string& id) override { detached_ids.push_back(id); }
  void input(const std::string&, Bytes raw) override { inputs.push_back(std::move(raw)); }
};

// The device side: a listening socket, and the one connection the source makes to it. What it
// reads is kept as lines; it reads only while `reading` is set, from a watch on the main context,
// so waiting for the source and for it is one blocking loop.
struct DeviceSide {
  testing_host::TempDir dir;
  std::string path = dir.path + "/hid.sock";
  int listener = -1, peer = -1;
  guint watch = 0;
  bool reading = false;
  shell::hid::wire::LineBuffer received{1 << 20};
  std::vector<nlohmann::json> lines;

  DeviceSide() {
    listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(listener, 1), 0);
  }
  ~DeviceSide() {
    if (watch) g_source_remove(watch);
    if (peer >= 0) ::close(peer);
    ::close(listener);
  }
  void accept_source() {
    peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ASSERT_GE(peer, 0);
  }
  void set_reading(bool on) {
    if (on == reading) return;
    reading = on;
    if (on) watch = g_unix_fd_add(peer, G_IO_IN, &DeviceSide::on_readable, this);
    else if (watch) g_source_remove(std::exchange(watch, 0));
  }
  static gboolean on_readable(gint fd, GIOCondition, gpointer p) {
    auto* self = static_cast<DeviceSide*>(p);
    char buf[65536];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return G_SOURCE_CONTINUE;
    self->received.append(std::string_view(buf, static_cast<std::size_t>(n)));
    while (auto line = self->received.next()) self->lines.push_back(nlohmann::json::parse(*line));
    return G_SOURCE_CONTINUE;
  }
  // Short lines, into a socket whose buffer has room for them.
  void say(const std::string& line) { ASSERT_EQ(::write(peer, line.data(), line.size()), static_cast<ssize_t>(line.size())); }
  void hang_up() {
    set_reading(false);
    ::close(peer);
    peer = -1;
  }
};

// Runs the main context until `done` holds; each round waits for an event.
template <class F>
void run_until(F done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

const char kAttach[] =
    R"({"type":"attach","id":"d1","vendorId":1,"productId":2,"productName":"x","serial":"","physical":"p1","descriptor":"0501a101c0"})"
    "\n";

// A 64-byte report numbered `n` in its first four bytes.
Bytes report(std::uint32_t n) {
  Bytes b(64, 0xAB);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return b;
}

// A source connected to the device side, which reads and has attached one interface ("d1").
std::unique_ptr<shell::hid::DeviceSource> attached_source(DeviceSide& device, Events& events) {
  auto source = shell::hid::make_socket_source(device.path);
  source->start(events);
  device.accept_source();
  device.set_reading(true);
  device.say(kAttach);
  run_until([&] { return events.attached_ids.size() == 1; });
  return source;
}

TEST(HidSocketSource, AStalledDeviceSideQueuesWritesUpToABoundAndGetsThemInOrderLater) {
  DeviceSide device;
  Events events;
  auto source = attached_source(device, events);

  // The device side stops reading: writes go on being taken at once until the bound refuses one.
  device.set_reading(false);
  std::vector<std::optional<std::string>> results;
  std::uint32_t sent = 0;
  for (; sent < 100000; ++sent) {
    const std::size_t slot = results.size();
    results.emplace_back();
    source->write("d1", report(sent), [&results, slot](std::string e) { results[slot] = std::move(e); });
    if (results[slot] == "EAGAIN") break;
  }
  ASSERT_LT(sent, 100000u) << "no bound on what waits";
  const std::size_t first_waiting = std::find(results.begin(), results.end(), std::nullopt) - results.begin();
  ASSERT_LT(first_waiting, results.size() - 1) << "the socket took everything: nothing was queued";
  ASSERT_GT(sent - first_waiting, 1000u) << "too little may wait";
  for (std::size_t i = first_waiting; i < sent; ++i) ASSERT_FALSE(results[i]) << i;
  std::optional<std::string> feature_error;
  source->set_feature("d1", report(0), [&](std::string e) { feature_error = std::move(e); });
  EXPECT_EQ(feature_error, "EAGAIN") << "past the bound calls are refused at once";

  // Input still comes while the writes wait.
  device.say(R"({"type":"input","id":"d1","data":"0102"})" "\n");
  run_until([&] { return !events.inputs.empty(); });
  EXPECT_EQ(events.inputs[0], (Bytes{1, 2}));

  // Reading again, the device side gets every queued report in order, each write's done then.
  device.set_reading(true);
  run_until([&] { return std::all_of(results.begin(), results.begin() + sent, [](auto& r) { return r.has_value(); }); });
  run_until([&] { return device.lines.size() >= sent; });
  for (std::uint32_t i = 0; i < sent; ++i) ASSERT_EQ(results[i], "") << i;
  ASSERT_EQ(device.lines.size(), sent);
  for (std::uint32_t i = 0; i < sent; ++i) ASSERT_EQ(device.lines[i]["data"], shell::hid::to_hex(report(i))) << i;
  source->stop();
}

TEST(HidSocketSource, QueuedWritesFailWhenTheDeviceSideGoesAndNoneAnswersAfterStop) {
  for (bool hang_up : {true, false}) {
    DeviceSide device;
    Events events;
    auto source = attached_source(device, events);
    device.set_reading(false);
    std::vector<std::string> errors;
    int answered = 0, sent = 0;
    // Fill the socket, then leave a few waiting.
    for (int waiting = 0; waiting < 5; ++sent) {
      const int before = answered;
      source->write("d1", report(sent), [&](std::string e) {
        ++answered;
        errors.push_back(std::move(e));
      });
      if (answered == before) ++waiting;
    }
    if (hang_up) {
      device.hang_up();
      run_until([&] { return !events.detached_ids.empty(); });
      EXPECT_EQ(answered, sent) << "every queued write ends";
      EXPECT_EQ(std::count(errors.begin(), errors.end(), "EPIPE"), 5);
    } else {
      source->stop();
      EXPECT_EQ(answered, sent - 5) << "no done after stop";
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      EXPECT_EQ(answered, sent - 5);
    }
  }
}

}  // namespace
