#include "path_scope.h"

#include <filesystem>

namespace shell {

std::optional<std::string> PathScopes::normal(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path p{std::string(path)};
  if (!p.is_absolute()) return std::nullopt;
  return p.lexically_normal().string();
}

void PathScopes::allow_write(std::string_view path) {
  if (auto n = normal(path)) {
    std::lock_guard lock(mu_);
    write_.insert(*n);
  }
}

void PathScopes::allow_read(std::string_view path) {
  if (auto n = normal(path)) {
    std::lock_guard lock(mu_);
    read_.insert(*n);
  }
}

bool PathScopes::may_write(std::string_view path) const {
  auto n = normal(path);
  std::lock_guard lock(mu_);
  return n && write_.count(*n) > 0;
}

bool PathScopes::may_read(std::string_view path) const {
  auto n = normal(path);
  std::lock_guard lock(mu_);
  return n && read_.count(*n) > 0;
}

std::string forbidden_path(std::string_view path) { return "forbidden path: " + std::string(path); }

}  // namespace shell
