#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "asset_resolver.h"

namespace shell::single_instance {
namespace {

bool private_dir(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 077) == 0;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool read_all(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void set_timeouts(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool fill_address(sockaddr_un& addr, const std::string& path) {
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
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

std::optional<std::string> runtime_dir(std::string_view identifier) {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && xdg[0] == '/' && private_dir(xdg)) return std::string(xdg);
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  std::string dir = base + "/" + std::string(identifier) + "-" + std::to_string(getuid());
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
  sockaddr_un addr{};
  if (!fill_address(addr, g.socket_path_)) return g;
  g.lock_fd_ = open((base + "-sim").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (g.lock_fd_ < 0) return g;
  if (flock(g.lock_fd_, LOCK_EX | LOCK_NB) == 0) {
    unlink(g.socket_path_.c_str());  // left behind by a copy that crashed
    g.listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (g.listen_fd_ >= 0 && bind(g.listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        listen(g.listen_fd_, 8) == 0) {
      g.role_ = Role::First;
      return g;
    }
    g.release();
    return g;
  }
  close(g.lock_fd_);
  g.lock_fd_ = -1;
  // The running copy binds right after taking the lock; give it a moment.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      g.peer_fd_ = fd;
      g.role_ = Role::Second;
      return g;
    }
    close(fd);
    usleep(50 * 1000);
  }
  return g;
}

Guard::Guard(Guard&& o) noexcept { *this = std::move(o); }

Guard& Guard::operator=(Guard&& o) noexcept {
  if (this != &o) {
    release();
    role_ = o.role_;
    lock_fd_ = std::exchange(o.lock_fd_, -1);
    listen_fd_ = std::exchange(o.listen_fd_, -1);
    peer_fd_ = std::exchange(o.peer_fd_, -1);
    socket_path_ = std::move(o.socket_path_);
    o.role_ = Role::Alone;
  }
  return *this;
}

Guard::~Guard() { release(); }

void Guard::release() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
  if (peer_fd_ >= 0) close(peer_fd_);
  if (lock_fd_ >= 0) close(lock_fd_);  // releases the flock
  listen_fd_ = peer_fd_ = lock_fd_ = -1;
}

bool Guard::send(std::uint32_t tag, std::string_view body) {
  if (peer_fd_ < 0 || body.size() > kMaxMessageBytes) return false;
  set_timeouts(peer_fd_, 5000);
  const std::uint32_t header[2] = {tag, static_cast<std::uint32_t>(body.size())};
  std::uint32_t reply = 0;
  return write_all(peer_fd_, reinterpret_cast<const char*>(header), sizeof header) &&
         write_all(peer_fd_, body.data(), body.size()) &&
         read_all(peer_fd_, reinterpret_cast<char*>(&reply), sizeof reply) && reply == kReply;
}

std::optional<SecondLaunch> Guard::serve_one() {
  if (listen_fd_ < 0) return std::nullopt;
  const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) return std::nullopt;
  set_timeouts(fd, 1000);
  std::uint32_t header[2] = {0, 0};
  if (!read_all(fd, reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  const std::uint32_t reply = kReply;
  if (header[1] > kMaxMessageBytes) {
    write_all(fd, reinterpret_cast<const char*>(&reply), sizeof reply);
    return std::nullopt;
  }
  std::string body(header[1], '\0');
  if (!read_all(fd, body.data(), body.size())) return std::nullopt;
  write_all(fd, reinterpret_cast<const char*>(&reply), sizeof reply);
  if (header[0] != kSecondLaunchTag) return std::nullopt;
  return decode_message(body);
}

}  // namespace shell::single_instance
