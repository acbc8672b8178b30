/*
 * Keeps one copy of a program as the first for an identifier in a directory, and passes the
 * details of later launches to it. Guard::acquire settles the role through an flock; the holder
 * listens on a Unix socket, and a later copy sends framed messages with hand_over or send. On the
 * receiving side, Listener or serve_one feeds the bytes to a MessageReader, answers each complete
 * message and then lets take_message collect the launches. The flock, not the socket file, decides
 * who is first: the socket path is replaced or removed only while the lock is held.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "utf8.h"

namespace shell::single_instance {
namespace {

using Clock = std::chrono::steady_clock;

// lstat does not follow links, so a symbolic link to a directory fails S_ISDIR here. The mask 077
// covers the group and other bits: 0700 passes, 0750 does not.
bool private_dir(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

bool fill_address(sockaddr_un& addr, const std::string& path) {
  // The comparison is strict because the terminating NUL must fit too: with Linux's 108-byte
  // sun_path, the longest accepted path has 107 bytes.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

int ms_left(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A past deadline gives 0, so that poll checks once and returns; a negative timeout would make
  // it wait without limit.
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, ms_left(deadline));
    if (n < 0 && errno == EINTR) continue;
    // A hang-up or error also counts as ready, so that the caller's next send or recv reports it
    // at once.
    return n == 1 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

// Tries to send first and waits only when the socket buffer is full. MSG_NOSIGNAL turns a closed
// peer into an EPIPE failure instead of a SIGPIPE, which by default would end the process.
bool write_until(int fd, std::string_view data, Clock::time_point deadline) {
  while (!data.empty()) {
    const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLOUT, deadline)) continue;
    return false;
  }
  return true;
}

bool read_until(int fd, char* data, std::size_t size, Clock::time_point deadline) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, MSG_DONTWAIT);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for(fd, POLLIN, deadline)) continue;
    return false;
  }
  return true;
}

// One connection to the running copy: every message sent and answered 1 before the deadline.
bool exchange(const std::string& socket_path, const std::vector<Message>& messages, Clock::time_point deadline) {
  sockaddr_un addr{};
  if (!fill_address(addr, socket_path)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS || !wait_for(fd, POLLOUT, deadline)) return false;
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) return false;
  }
  // Each message waits for its answer before the next is sent. A caller that retries after a
  // failure starts again from the first message on a new connection.
  for (const auto& m : messages) {
    std::uint32_t reply = 0;
    if (!write_until(fd, frame(m), deadline) ||
        !read_until(fd, reinterpret_cast<char*>(&reply), sizeof reply, deadline) || reply != kReply)
      return false;
  }
  return true;
}

bool peer_is_us(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// Acts on one complete message of a connection: a token is kept for the launch that follows it.
void take_message(const Message& m, std::string& token, std::vector<SecondLaunch>& out) {
  if (m.tag == kActivationTokenTag) {
    const std::string_view body(m.body);
    token = body.size() <= kMaxTokenBytes ? vornax::utf8_lossy(body.substr(0, body.find('\0'))) : "";
  } else if (m.tag == kSecondLaunchTag) {
    SecondLaunch launch = decode_message(m.body);
    // Emptying the token here ties it to one launch: after tags 1543, 1542, 1542 the first launch
    // carries the token and the second an empty string.
    launch.activation_token = std::exchange(token, "");
    out.push_back(std::move(launch));
  }
}

bool answer(int fd) {
  const std::uint32_t reply = kReply;
  return ::send(fd, &reply, sizeof reply, MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof reply);
}

}  // namespace

std::string encode_message(std::string_view cwd, const std::vector<std::string>& args) {
  std::string text(cwd);
  for (const auto& a : args) {
    text += '|';
    text += a;
  }
  text += '\0';
  return text;
}

SecondLaunch decode_message(std::string_view data) {
  const auto nul = data.find('\0');
  const std::string text = vornax::utf8_lossy(data.substr(0, nul));
  SecondLaunch out;
  std::size_t start = 0;
  bool first = true;
  for (;;) {
    // Each bar ends a field and the end of the text closes the last one, so empty fields are kept:
    // "/w|app||" gives cwd "/w" and the arguments "app", "" and "".
    const auto bar = text.find('|', start);
    std::string field = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (first) {
      out.cwd = std::move(field);
      first = false;
    } else {
      out.args.push_back(std::move(field));
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return out;
}

std::string frame(const Message& m) {
  const std::uint32_t header[2] = {m.tag, static_cast<std::uint32_t>(m.body.size())};
  std::string out(reinterpret_cast<const char*>(header), sizeof header);
  out += m.body;
  return out;
}

// Appends to what earlier calls left over, cuts off the complete messages and keeps the tail. With
// 20 bytes pending and a 3-byte body in the first message, 11 bytes are consumed; the other 9 stay
// if the second body is longer than 1 byte.
std::vector<Message> MessageReader::feed(std::string_view bytes) {
  std::vector<Message> out;
  if (oversized_) return out;
  pending_.append(bytes);
  std::size_t pos = 0;
  for (;;) {
    if (pending_.size() - pos < 8) break;
    std::uint32_t header[2];
    std::memcpy(header, pending_.data() + pos, sizeof header);
    // Checked as soon as the header is in, so that an oversized body is not collected. Messages
    // completed earlier in the same call are still returned.
    if (header[1] > kMaxMessageBytes) {
      oversized_ = true;
      pending_.clear();
      return out;
    }
    if (pending_.size() - pos - 8 < header[1]) break;
    out.push_back({header[0], pending_.substr(pos + 8, header[1])});
    pos += 8 + header[1];
  }
  pending_.erase(0, pos);
  return out;
}

std::optional<std::string> launch_activation_token() {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const char* value = std::getenv(name);
    if (value && value[0] && std::strlen(value) <= kMaxTokenBytes) return std::string(value);
  }
  return std::nullopt;
}

std::optional<std::string> runtime_dir(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && private_dir(xdg)) return std::string(xdg);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  std::string dir = base + "/" + std::string(identifier) + "-" + std::to_string(getuid());
  // EEXIST is normal from the second launch on. Another user could own a directory of that name in
  // a shared /tmp, so the check below covers existing directories as well as new ones.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!private_dir(dir)) return std::nullopt;
  return dir;
}

std::string current_dir_utf8() {
  std::string buf(4096, '\0');
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "";
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  // If the lossy conversion changes anything, the path was not valid UTF-8. The altered path would
  // name a different directory, so an empty one is returned.
  return vornax::utf8_lossy(buf) == buf ? buf : "";
}

std::vector<std::string> process_args() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    args.push_back(vornax::utf8_lossy(all.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

Guard Guard::acquire(std::string_view dir, std::string_view identifier) {
  Guard g;
  const std::string base = std::string(dir) + "/" + std::string(identifier);
  g.socket_path_ = base + "-siw";
  g.lock_path_ = base + "-sim";
  sockaddr_un addr{};
  if (!fill_address(addr, g.socket_path_)) return g;
  // try_become_first returns false both when the file cannot be opened and when the lock is taken.
  // Opening it here first tells the two apart: a failure leaves the default role, Alone.
  const int probe = open(g.lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (probe < 0) return g;
  close(probe);
  g.role_ = Role::Second;
  g.try_become_first();
  return g;
}

// True means the lock was obtained, not that the role is First: if the socket cannot be set up,
// the lock is given back and the role becomes Alone. On false the role is unchanged.
bool Guard::try_become_first() {
  const int fd = open(lock_path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  lock_fd_ = fd;
  sockaddr_un addr{};
  fill_address(addr, socket_path_);
  // bind fails with EADDRINUSE on an existing path, so the old file has to go before it. This must
  // stay after the flock, or it could remove a running copy's socket.
  unlink(socket_path_.c_str());  // left behind by a copy that crashed
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listen_fd_ >= 0 && bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      listen(listen_fd_, 16) == 0) {
    role_ = Role::First;
    return true;
  }
  release();
  role_ = Role::Alone;
  return true;
}

Guard::Guard(Guard&& o) noexcept { *this = std::move(o); }

Guard& Guard::operator=(Guard&& o) noexcept {
  if (this != &o) {
    release();
    role_ = o.role_;
    lock_fd_ = std::exchange(o.lock_fd_, -1);
    listen_fd_ = std::exchange(o.listen_fd_, -1);
    lock_path_ = std::move(o.lock_path_);
    socket_path_ = std::move(o.socket_path_);
    // With its descriptors at -1, the source's destructor no longer unlinks the socket path that
    // this guard now uses.
    o.role_ = Role::Alone;
  }
  return *this;
}

Guard::~Guard() { release(); }

void Guard::release() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    // The unlink comes before the lock is closed: once the lock is free, a new first copy may bind
    // the same path, and its socket would be removed instead.
    unlink(socket_path_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);  // releases the flock
  listen_fd_ = lock_fd_ = -1;
}

// One deadline covers all tries. The lock is tried after each failed exchange, even one that used
// up the time, so a copy that quits meanwhile is replaced. A guard that is not Second on entry
// gets BecameFirst at once.
Guard::HandOver Guard::hand_over(const std::vector<Message>& messages, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    if (role_ != Role::Second) return HandOver::BecameFirst;
    if (exchange(socket_path_, messages, deadline)) return HandOver::Delivered;
    // Not reached: the running copy may be starting (socket not bound yet), quitting (lock about
    // to come free) or hung; look again shortly, until the bound.
    if (try_become_first()) return HandOver::BecameFirst;
    if (Clock::now() >= deadline) return HandOver::NoAnswer;
    std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(100), deadline - Clock::now()));
  }
}

bool Guard::send(std::uint32_t tag, std::string_view body) {
  if (role_ != Role::Second || body.size() > kMaxMessageBytes) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  const std::vector<Message> one{{tag, std::string(body)}};
  for (;;) {
    if (exchange(socket_path_, one, deadline)) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::optional<SecondLaunch> Guard::serve_one() {
  if (listen_fd_ < 0) return std::nullopt;
  // The listening socket is non-blocking, so with no connection waiting this returns at once; only
  // the reading below waits.
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (!peer_is_us(fd)) return std::nullopt;
  const auto deadline = Clock::now() + kConnectionDeadline;
  MessageReader reader;
  std::string token;
  std::vector<SecondLaunch> launches;
  char buf[4096];
  while (launches.empty() && wait_for(fd, POLLIN, deadline)) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    for (const auto& m : reader.feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
      // Answered before it is acted on: without an answer the sender takes the message as
      // undelivered and may send it again, so the launch must not count here.
      if (!answer(fd)) return std::nullopt;
      take_message(m, token, launches);
    }
    if (reader.oversized()) {
      answer(fd);
      break;
    }
  }
  if (launches.empty()) return std::nullopt;
  return std::move(launches.front());
}

// Putting the listening socket, the timer and later the connections in one epoll set lets the
// event loop watch a single descriptor. The timer wakes it for deadlines even when no client sends
// anything.
Listener::Listener(int listen_fd) : listen_fd_(listen_fd) {
  epoll_fd_ = epoll_create1(EPOLL_CLOEXEC);
  timer_fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = listen_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, listen_fd_, &ev);
  ev.data.fd = timer_fd_;
  epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, timer_fd_, &ev);
}

Listener::~Listener() {
  for (auto& [fd, c] : connections_) close(fd);
  if (timer_fd_ >= 0) close(timer_fd_);
  if (epoll_fd_ >= 0) close(epoll_fd_);
}

std::vector<SecondLaunch> Listener::on_ready() {
  std::vector<SecondLaunch> out;
  epoll_event events[32];
  const int n = epoll_wait(epoll_fd_, events, 32, 0);
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    if (fd == listen_fd_) {
      accept_waiting();
    } else if (fd == timer_fd_) {
      // The timer stays readable until its expiration count is read, and would wake the loop again
      // and again.
      std::uint64_t expirations = 0;
      (void)!read(timer_fd_, &expirations, sizeof expirations);
    } else if (auto it = connections_.find(fd); it != connections_.end()) {
      if (!serve(fd, it->second, out)) close_connection(fd);
    }
  }
  expire_and_rearm();
  return out;
}

void Listener::accept_waiting() {
  for (;;) {
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // EAGAIN: none left; anything else: try again on the next wake-up
    }
    // Connections over the limit are accepted and closed rather than left in the backlog, where
    // they would keep fd() readable. The sender sees a failed exchange.
    if (!peer_is_us(fd) || connections_.size() >= kMaxConnections) {
      close(fd);
      continue;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      close(fd);
      continue;
    }
    // The deadline is fixed on accept and later data does not extend it, so a client that trickles
    // bytes is dropped too.
    connections_[fd] = Connection{MessageReader{}, Clock::now() + kConnectionDeadline, ""};
  }
}

bool Listener::serve(int fd, Connection& c, std::vector<SecondLaunch>& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    if (n == 0) return false;  // the peer is done
    for (const auto& m : c.reader.feed(std::string_view(buf, static_cast<std::size_t>(n)))) {
      if (!answer(fd)) return false;
      take_message(m, c.token, out);
    }
    if (c.reader.oversized()) {
      answer(fd);
      return false;
    }
  }
}

// Erasing destroys the Connection, so serve, which works on a reference to it, returns false and
// leaves the closing to on_ready.
void Listener::close_connection(int fd) {
  epoll_ctl(epoll_fd_, EPOLL_CTL_DEL, fd, nullptr);
  close(fd);
  connections_.erase(fd);
}

void Listener::expire_and_rearm() {
  const auto now = Clock::now();
  std::optional<Clock::time_point> next;
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->second.deadline <= now) {
      const int fd = it->first;
      ++it;
      close_connection(fd);
      continue;
    }
    if (!next || it->second.deadline < *next) next = it->second.deadline;
    ++it;
  }
  itimerspec spec{};
  if (next) {
    // The extra nanosecond puts the wake-up just after the deadline: with 1.5 s left, ns is
    // 1500000001, split into 1 s and 500000001 ns. Without connections spec stays zero, which
    // disarms the timer.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(*next - now).count() + 1;
    spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
  }
  timerfd_settime(timer_fd_, 0, &spec, nullptr);
}

}  // namespace shell::single_instance
