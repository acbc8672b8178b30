// The probe build's HID source: interfaces served over a Unix stream socket named by
// $VORNAX08_HID_SOCKET (the tests' virtual mouse), in place of udev and hidraw. The host is the
// client: it connects at start and again every second while the connection is lost; a lost
// connection counts as every interface detached. Malformed lines are logged and skipped.
// Lines to the device side are queued and written whenever the socket takes them, so a device side
// that stops reading never holds the main loop: a write's `done` comes once its line is on the
// socket, and past a bound of queued bytes new calls fail at once ("EAGAIN").
// Compiled into the probe build only, never into the product.
#include <errno.h>
#include <fcntl.h>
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
// What may wait for a device side that does not read: thousands of reports.
constexpr std::size_t kMaxQueuedBytes = 1 << 20;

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
    std::string line = wire::open_line(id);
    if (!has_room(line.size())) return done("EAGAIN");
    pending_opens_[id].push_back(std::move(done));
    enqueue(std::move(line), nullptr);
  }

  void close(const std::string& id) override {
    if (!attached_.count(id)) return;
    std::string line = wire::close_line(id);
    if (!has_room(line.size())) return log("dropped the close of " + id + ": the device side is not reading");
    enqueue(std::move(line), nullptr);
  }

  void write(const std::string& id, Bytes bytes, Done done) override {
    if (!attached_.count(id)) return done("ENODEV");
    std::string line = wire::output_line(id, bytes);
    if (!has_room(line.size())) return done("EAGAIN");
    enqueue(std::move(line), std::move(done));
  }

  void set_feature(const std::string& id, Bytes bytes, Done done) override {
    if (!attached_.count(id)) return done("ENODEV");
    std::string line = wire::set_feature_line(id, bytes);
    if (!has_room(line.size())) return done("EAGAIN");
    enqueue(std::move(line), std::move(done));
  }

  void get_feature(const std::string& id, std::uint8_t report_id, std::size_t, FeatureDone done) override {
    if (!attached_.count(id)) return done("ENODEV", {});
    std::string line = wire::get_feature_line(id, report_id);
    if (!has_room(line.size())) return done("EAGAIN", {});
    pending_features_[id].push_back(std::move(done));
    enqueue(std::move(line), nullptr);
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
    // Connected first (a local connect does not wait), then never blocking on a write.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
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
    // A modest read per turn of the loop: a burst of lines (hundreds of interfaces at once) is
    // taken in several turns, with the loop's other work between them.
    char buffer[4096];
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

  struct Outgoing {
    std::string line;
    Done done;  // when the line is on the socket; may be empty
  };

  // Whether a line of `size` bytes may join the queue (a first one always may).
  bool has_room(std::size_t size) const { return out_.empty() || queued_bytes_ + size <= kMaxQueuedBytes; }

  // Queues a line and writes what the socket takes now; `done` once it is all on the socket.
  void enqueue(std::string line, Done done) {
    if (fd_ < 0 || broken_) {
      if (done) done("EPIPE");
      return;
    }
    queued_bytes_ += line.size();
    out_.push_back({std::move(line), std::move(done)});
    flush();
  }

  // Writes queued lines until the socket takes no more; a writable watch resumes the rest. Each
  // written line's `done` runs here and may queue more, taken in the same round.
  void flush() {
    if (flushing_) return;
    flushing_ = true;
    while (!out_.empty() && fd_ >= 0 && !broken_) {
      Outgoing& front = out_.front();
      const ssize_t n = ::send(fd_, front.line.data() + out_sent_, front.line.size() - out_sent_, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        // The device side is gone: what waits fails now, and so does what comes until the reader
        // sees the end of the connection and detaches every interface.
        broken_ = true;
        fail_queued("EPIPE");
        break;
      }
      out_sent_ += static_cast<std::size_t>(n);
      if (out_sent_ < front.line.size()) continue;
      Done done = std::move(front.done);
      queued_bytes_ -= front.line.size();
      out_.pop_front();
      out_sent_ = 0;
      if (done) done("");
    }
    flushing_ = false;
    if (!out_.empty() && fd_ >= 0 && !broken_ && !write_watch_) {
      write_watch_ = g_unix_fd_add_full(G_PRIORITY_HIGH, fd_, G_IO_OUT, &SocketSource::on_writable, this, nullptr);
    } else if (out_.empty() && write_watch_) {
      g_source_remove(write_watch_);
      write_watch_ = 0;
    }
  }

  // The watch is removed by flush() once nothing waits.
  static gboolean on_writable(gint, GIOCondition, gpointer p) {
    static_cast<SocketSource*>(p)->flush();
    return G_SOURCE_CONTINUE;
  }

  // Drops every queued line; their `done`s get `error`, or nothing when it is empty (a stop).
  void fail_queued(const std::string& error) {
    auto waiting = std::move(out_);
    out_.clear();
    queued_bytes_ = 0;
    out_sent_ = 0;
    if (write_watch_) g_source_remove(write_watch_);
    write_watch_ = 0;
    if (error.empty()) return;
    for (auto& o : waiting)
      if (o.done) o.done(error);
  }

  // Closes the connection; with `report`, every interface it carried detaches.
  void disconnect(bool report) {
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    broken_ = false;
    // Closed first, so a `done` that writes again fails at once.
    fail_queued(report ? "EPIPE" : "");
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
  guint write_watch_ = 0;
  guint retry_ = 0;
  bool stopped_ = true;
  wire::LineBuffer lines_;
  std::set<std::string> attached_;
  std::map<std::string, std::deque<Done>> pending_opens_;
  std::map<std::string, std::deque<FeatureDone>> pending_features_;
  std::deque<Outgoing> out_;
  std::size_t out_sent_ = 0;  // bytes of the first queued line already written
  std::size_t queued_bytes_ = 0;
  bool flushing_ = false;
  bool broken_ = false;  // a write failed: the connection is ending
};

}  // namespace

std::unique_ptr<DeviceSource> make_socket_source(std::string path) { return std::make_unique<SocketSource>(std::move(path)); }

}  // namespace shell::hid
