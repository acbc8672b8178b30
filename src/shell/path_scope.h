// Which files the page may touch: writes only to paths the save dialog returned in this run,
// reads only of paths the open dialog returned in this run. Thread-safe.
//
// A grant holds the chosen path resolved when it is granted (symbolic links and all). A page path
// is in scope only when it resolves, as the file system stands at the call, to exactly a granted
// path; a ".." component is never accepted. The file is then opened by that resolved path one
// component at a time without following any link, so what was checked is what is opened.
#pragma once

#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace shell {

class PathScopes {
 public:
  void allow_write(std::string_view path);
  void allow_read(std::string_view path);
  bool may_write(std::string_view path) const { return write_target(path).has_value(); }
  bool may_read(std::string_view path) const { return read_target(path).has_value(); }
  // The resolved, granted path that the page's `path` stands for; nothing when out of scope.
  std::optional<std::string> write_target(std::string_view path) const;
  std::optional<std::string> read_target(std::string_view path) const;

  // `path` with every symbolic link, "." and repeated "/" resolved: the whole path when it exists,
  // else its existing directory followed by its last component (a file about to be created).
  // Nothing for an empty or relative path, one with a NUL or a ".." component, or one whose
  // directory does not exist.
  static std::optional<std::string> resolve(std::string_view path);

 private:
  mutable std::mutex mu_;
  std::set<std::string> write_;
  std::set<std::string> read_;
};

// Opens the regular file at `resolved` (absolute, as resolve() gives it), walking its directories
// one at a time and following no symbolic link on the way or at the end. For writing it is created
// when missing (mode 0666 less the umask) and truncated. -1 with errno set on failure: ELOOP or
// ENOTDIR when a link stands in the way, EINVAL when the file is not a regular file.
int open_resolved(const std::string& resolved, bool for_write);

// "forbidden path: " followed by the path as the page gave it.
std::string forbidden_path(std::string_view path);

}  // namespace shell
