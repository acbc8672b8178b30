/*
 * Keeps sets of granted paths and opens files by them. Grants and lookups both pass through
 * resolve(), so two spellings of one file compare equal as plain strings. The mutex covers only
 * the sets; resolving happens before it is taken, so a slow file system does not hold up other
 * threads.
 */
#include "path_scope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace shell {
namespace {

// The parts are views into `path`, which must outlive them. "/a//b/" gives "a" and "b"; "." and
// ".." come through as they are.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && path[i] == '/') ++i;
    const std::size_t end = path.find('/', i);
    const std::string_view part = path.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
    if (!part.empty()) out.push_back(part);
    if (end == std::string_view::npos) break;
    i = end;
  }
  return out;
}

// On failure errno is realpath's, and resolve() reads it to tell a missing file from other errors.
std::optional<std::string> real_path(const std::string& path) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) return std::nullopt;
  return std::string(buf);
}

}  // namespace

std::optional<std::string> PathScopes::resolve(std::string_view path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos) return std::nullopt;
  const auto parts = components(path);
  for (const auto& p : parts)
    if (p == "..") return std::nullopt;
  const std::string text(path);
  if (auto whole = real_path(text)) return whole;
  // Only a missing path goes on. A final "." or "/" names a directory, so it cannot be a file to
  // create. A dangling link also arrives here and resolves to its own name, which open_resolved()
  // then refuses to follow.
  if (errno != ENOENT || parts.empty() || parts.back() == "." || path.back() == '/') return std::nullopt;
  // A file not created yet: its directory must exist.
  std::string dir = "/";
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    dir += parts[i];
    dir += '/';
  }
  auto base = real_path(dir);
  if (!base) return std::nullopt;
  // Only the root already ends in "/": "/new.txt" gets the base "/", while "/tmp/new.txt" gets
  // "/tmp" and needs the slash.
  if (base->back() != '/') *base += '/';
  return *base + std::string(parts.back());
}

// A path that does not resolve grants nothing, and the caller is not told.
void PathScopes::allow_write(std::string_view path) {
  if (auto r = resolve(path)) {
    std::lock_guard lock(mu_);
    write_.insert(*r);
  }
}

void PathScopes::allow_read(std::string_view path) {
  if (auto r = resolve(path)) {
    std::lock_guard lock(mu_);
    read_.insert(*r);
  }
}

std::optional<std::string> PathScopes::write_target(std::string_view path) const {
  auto r = resolve(path);
  std::lock_guard lock(mu_);
  if (!r || write_.count(*r) == 0) return std::nullopt;
  return r;
}

std::optional<std::string> PathScopes::read_target(std::string_view path) const {
  auto r = resolve(path);
  std::lock_guard lock(mu_);
  if (!r || read_.count(*r) == 0) return std::nullopt;
  return r;
}

int open_resolved(const std::string& resolved, bool for_write) {
  const auto parts = components(resolved);
  if (resolved.empty() || resolved[0] != '/' || parts.empty()) {
    errno = EINVAL;
    return -1;
  }
  int dir = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  // Holds one directory descriptor at a time; `dir` is the deepest one reached, or -1 with errno
  // telling why.
  for (std::size_t i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
    const std::string name(parts[i]);
    const int next = openat(dir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // close() may overwrite errno, so openat's value is kept across it.
    const int saved = errno;
    close(dir);
    errno = saved;
    dir = next;
    struct stat st {};
    if (dir >= 0 && (fstat(dir, &st) != 0 || !S_ISDIR(st.st_mode))) {
      close(dir);
      dir = -1;
      errno = ENOTDIR;
    }
  }
  if (dir < 0) return -1;
  const std::string name(parts.back());
  // Non-blocking, so that a FIFO put in the file's place cannot hold the open; no truncation
  // before the file is known to be a regular one.
  const int flags = (for_write ? O_WRONLY | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const int fd = openat(dir, name.c_str(), flags, 0666);
  int saved = errno;
  close(dir);
  if (fd < 0) {
    errno = saved;
    return -1;
  }
  struct stat st {};
  // Checked on the descriptor, not the name, so a later swap of the name changes nothing.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // From here on the caller gets an ordinary blocking descriptor, which it must close.
  if ((for_write && ftruncate(fd, 0) != 0) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

std::string forbidden_path(std::string_view path) { return "forbidden path: " + std::string(path); }

}  // namespace shell
