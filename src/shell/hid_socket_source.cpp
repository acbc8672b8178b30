// The probe build's HID source: interfaces served over a Unix stream socket named by
// $VORNAX08_HID_SOCKET (the tests' virtual mouse), in place of udev and hidraw. The host is the
// client: it connects at start and again every second while the connection is lost; a lost
// connection counts as every interface detached. Malformed lines are logged and skipped.
// Compiled into the probe build only, never into the product.
#include <errno.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "hid_socket_codec.h"
#include "hid_socket_source.h"

namespace shell::hid {
namespace {

constexpr guint kReconnectSeconds = 1;

class SocketSource final : public DeviceSource {
 public:
  explicit SocketSource(std::string path) : path_(std::move(path)) {}
  ~SocketSource() override { stop(); }

  void start(SourceEvents& events) override {
    events_ = &events;
    stopped_ = false;
    if (!connect_now()) schedule_reconnect();
  }

  void stop() override {
    stopped_ = true;
    if (retry_) g_source_remove(retry_);
    retry_ = 0;
    disconnect(false);
  }

  void open(const std::string& id, Done done) override {
    if (!attached_.count(id)) return done("ENODEV");
    pending_opens_[id].push_back(std::move(done));
    send(wire::open_line(id));
  }

  void close(const std::string& id) override {
    if (attached_.count(id)) send(wire::close_line(id));
  }

  void write(const std::string& id, Bytes bytes, Done done) override {
    if (!attached_.count(id)) return done("ENODEV");
    done(send(wire::output_line(id, bytes)) ? "" : "EPIPE");
  }

  void set_feature(const std::string& id, Bytes bytes, Done done) override {
    if (!attached_.count(id)) return done("ENODEV");
    done(send(wire::set_feature_line(id, bytes)) ? "" : "EPIPE");
  }

  void get_feature(const std::string& id, std::uint8_t report_id, std::size_t, FeatureDone done) override {
    if (!attached_.count(id)) return done("ENODEV", {});
    pending_features_[id].push_back(std::move(done));
    send(wire::get_feature_line(id, report_id));
  }

 private:
  static void log(const std::string& line) {
    std::fprintf(stderr, "hid socket: %s\n", line.c_str());
    std::fflush(stderr);
  }

  bool connect_now() {
    sockaddr_un addr{};
    if (path_.size() >= sizeof addr.sun_path) {
      log("socket path too long: " + path_);
      return false;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd);
      return false;
    }
    fd_ = fd;
    lines_.clear();
    // Device traffic goes before the loop's default work, as the hidraw readers' does.
    watch_ = g_unix_fd_add_full(G_PRIORITY_HIGH, fd_, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), &SocketSource::on_readable, this, nullptr);
    return true;
  }

  void schedule_reconnect() {
    if (stopped_ || retry_) return;
    retry_ = g_timeout_add_seconds(kReconnectSeconds, &SocketSource::on_retry, this);
  }

  static gboolean on_retry(gpointer p) {
    auto* self = static_cast<SocketSource*>(p);
    self->retry_ = 0;
    if (!self->connect_now()) self->schedule_reconnect();
    return G_SOURCE_REMOVE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer p) {
    auto* self = static_cast<SocketSource*>(p);
    char buffer[65536];
    const ssize_t n = ::read(self->fd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return G_SOURCE_CONTINUE;
    if (n <= 0) {
      self->watch_ = 0;  // removed by returning G_SOURCE_REMOVE
      self->disconnect(true);
      self->schedule_reconnect();
      return G_SOURCE_REMOVE;
    }
    self->lines_.append(std::string_view(buffer, static_cast<std::size_t>(n)));
    while (auto line = self->lines_.next()) {
      self->take(*line);
      if (self->fd_ < 0) return G_SOURCE_REMOVE;  // a handler ended the run
    }
    if (self->lines_.take_overlong()) log("ignored an overlong line");
    return G_SOURCE_CONTINUE;
  }

  void take(const std::string& line) {
    if (line.empty()) return;
    std::string why;
    auto m = wire::parse_line(line, &why);
    if (!m) return log("ignored line (" + why + "): " + line.substr(0, 200));
    using Type = wire::Message::Type;
    switch (m->type) {
      case Type::Attach:
        if (attached_.count(m->id)) forget(m->id);
        attached_.insert(m->id);
        events_->attached(std::move(m->info));
        break;
      case Type::Detach:
        if (!attached_.count(m->id)) return log("ignored detach of unknown interface " + m->id);
        forget(m->id);
        break;
      case Type::OpenResult: {
        auto it = pending_opens_.find(m->id);
        if (it == pending_opens_.end() || it->second.empty()) return log("ignored open-result without an open: " + m->id);
        Done done = std::move(it->second.front());
        it->second.pop_front();
        done(m->error);
        break;
      }
      case Type::Input:
        if (!attached_.count(m->id)) return log("ignored input of unknown interface " + m->id);
        events_->input(m->id, std::move(m->data));
        break;
      case Type::Feature: {
        auto it = pending_features_.find(m->id);
        if (it == pending_features_.end() || it->second.empty()) return log("ignored feature without a request: " + m->id);
        FeatureDone done = std::move(it->second.front());
        it->second.pop_front();
        if (m->data.empty())
          done("EIO", {});
        else
          done("", std::move(m->data));
        break;
      }
    }
  }

  // The interface is gone: its waiting calls fail, then the service hears of it.
  void forget(const std::string& id) {
    attached_.erase(id);
    auto opens = std::move(pending_opens_[id]);
    pending_opens_.erase(id);
    auto features = std::move(pending_features_[id]);
    pending_features_.erase(id);
    for (auto& done : opens) done("ENODEV");
    for (auto& done : features) done("ENODEV", {});
    if (!stopped_) events_->detached(id);
  }

  bool send(const std::string& line) {
    if (fd_ < 0) return false;
    std::size_t sent = 0;
    while (sent < line.size()) {
      const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Closes the connection; with `report`, every interface it carried detaches.
  void disconnect(bool report) {
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    const std::set<std::string> gone = std::move(attached_);
    attached_.clear();
    for (const auto& id : gone) {
      attached_.insert(id);
      if (report) {
        forget(id);
      } else {
        attached_.erase(id);
        pending_opens_.erase(id);
        pending_features_.erase(id);
      }
    }
  }

  std::string path_;
  SourceEvents* events_ = nullptr;
  int fd_ = -1;
  guint watch_ = 0;
  guint retry_ = 0;
  bool stopped_ = true;
  wire::LineBuffer lines_;
  std::set<std::string> attached_;
  std::map<std::string, std::deque<Done>> pending_opens_;
  std::map<std::string, std::deque<FeatureDone>> pending_features_;
};

}  // namespace

std::unique_ptr<DeviceSource> make_socket_source(std::string path) { return std::make_unique<SocketSource>(std::move(path)); }

}  // namespace shell::hid
