// Which files the page may touch: writes only to paths the save dialog returned in this run,
// reads only of paths the open dialog returned in this run. Thread-safe.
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
  bool may_write(std::string_view path) const;
  bool may_read(std::string_view path) const;

  // The form paths are compared in: absolute and lexically normal; nothing for a relative or
  // empty path (never in scope).
  static std::optional<std::string> normal(std::string_view path);

 private:
  mutable std::mutex mu_;
  std::set<std::string> write_;
  std::set<std::string> read_;
};

// "forbidden path: " followed by the path as the page gave it.
std::string forbidden_path(std::string_view path);

}  // namespace shell
