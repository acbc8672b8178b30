#include "hid_grants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace shell::hid {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int kFileVersion = 1;
// Far more than any user's grants take (one is about 150 bytes); a larger file is not ours.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::string error_text(int err) { return std::strerror(err); }

// What kind of thing stands where the file should be, for the notice.
std::string kind_of(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a directory";
  return "not a regular file";
}

// Renames `from` to `to` unless `to` exists (a file, a link or a directory). 0 or an errno value.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the exclusive rename: check first, then rename.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// The grants of a document in the file's format; nothing when any part is of another shape.
std::optional<std::vector<std::pair<std::string, GrantKey>>> grants_of(const Json& doc) {
  if (!doc.is_object()) return std::nullopt;
  const auto version = doc.find("version");
  if (version == doc.end() || !version->is_number_integer() || *version != kFileVersion) return std::nullopt;
  const auto grants = doc.find("grants");
  if (grants == doc.end() || !grants->is_array()) return std::nullopt;
  std::vector<std::pair<std::string, GrantKey>> out;
  for (const auto& g : *grants) {
    if (!g.is_object()) return std::nullopt;
    auto text_of = [&](const char* k) -> const Json* {
      const auto it = g.find(k);
      return it != g.end() && it->is_string() ? &*it : nullptr;
    };
    auto id_of = [&](const char* k) -> std::optional<std::uint16_t> {
      const auto it = g.find(k);
      if (it == g.end() || !it->is_number_integer()) return std::nullopt;
      const auto v = it->get<std::int64_t>();
      if (v < 0 || v > 0xFFFF) return std::nullopt;
      return static_cast<std::uint16_t>(v);
    };
    const Json *origin = text_of("origin"), *serial = text_of("serial"), *name = text_of("productName");
    const auto vendor = id_of("vendorId"), product = id_of("productId");
    if (!origin || !serial || !name || !vendor || !product) return std::nullopt;
    out.push_back({origin->get<std::string>(), {*vendor, *product, serial->get<std::string>(), name->get<std::string>()}});
  }
  return out;
}

}  // namespace

bool same_device(const GrantKey& a, const GrantKey& b) {
  if (a.vendor_id != b.vendor_id || a.product_id != b.product_id || a.serial != b.serial) return false;
  return !a.serial.empty() || a.product_name == b.product_name;
}

GrantStore::GrantStore(std::string path) : path_(std::move(path)) { load(); }

bool GrantStore::granted(const std::string& origin, const GrantKey& key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.origin == origin && same_device(e.key, key); });
}

void GrantStore::grant(const std::string& origin, const GrantKey& key) {
  if (granted(origin, key)) return;
  entries_.push_back({origin, key});
  save();
}

void GrantStore::forget(const std::string& origin, const GrantKey& key) {
  const auto before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.origin == origin && same_device(e.key, key); });
  if (entries_.size() != before) save();
}

void GrantStore::load() {
  // Only a regular file is read, and at most the bound: no link is followed (one to a FIFO or to
  // an endless device) and the open cannot block (a FIFO in the file's place).
  const int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return;
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return set_aside(kind_of(st));
    return keep_unread(err);
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return keep_unread(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return set_aside(kind_of(st));
  }
  std::string text;
  int read_error = 0;
  if (static_cast<std::uint64_t>(st.st_size) <= kMaxFileBytes) {
    char buffer[16384];
    while (text.size() <= kMaxFileBytes) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_error = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (read_error) return keep_unread(read_error);
  if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes || text.size() > kMaxFileBytes)
    return set_aside("larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB");
  const Json doc = Json::parse(text, nullptr, false);
  if (doc.is_discarded()) return set_aside("not valid JSON");
  auto grants = grants_of(doc);
  if (!grants) return set_aside("not a list of device permissions");
  for (auto& [origin, key] : *grants) entries_.push_back({std::move(origin), std::move(key)});
}

void GrantStore::set_aside(const std::string& why) {
  // Kept for whoever wants to look at it; an earlier one is never overwritten. A directory moves
  // aside as a whole, as a file does.
  std::string aside = path_ + ".corrupt";
  int err = EEXIST;
  for (int n = 2; err == EEXIST && n <= 1000; ++n) {
    err = rename_no_replace(path_, aside);
    if (err == EEXIST) aside = path_ + ".corrupt-" + std::to_string(n);
  }
  const std::string head = "the device permissions file " + path_ + " is damaged (" + why + ")";
  if (err == 0) {
    notice = head + "; it was kept as " + aside + " and no device is permitted until one is chosen again";
    return;
  }
  // What cannot be moved aside is not replaced either.
  writable_ = false;
  notice = head + " and could not be moved aside (" + error_text(err) +
           "); it is left as it is, and devices chosen now are permitted until the program ends";
}

void GrantStore::keep_unread(int err) {
  writable_ = false;
  notice = "the device permissions file " + path_ + " could not be read (" + error_text(err) +
           "); it is left as it is, and devices chosen now are permitted until the program ends";
}

void GrantStore::save() {
  if (!writable_) return;
  Json grants = Json::array();
  for (const auto& e : entries_)
    grants.push_back({{"origin", e.origin},
                      {"vendorId", e.key.vendor_id},
                      {"productId", e.key.product_id},
                      {"serial", e.key.serial},
                      {"productName", e.key.product_name}});
  const std::string text = Json{{"version", kFileVersion}, {"grants", grants}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  const std::string failed = "the device permissions could not be written to " + path_ + "; they hold until the program ends";
  std::error_code ec;
  const fs::path target(path_);
  if (target.has_parent_path()) {
    // A directory made here is private, as the web view's own data beside it.
    if (fs::create_directories(target.parent_path(), ec)) chmod(target.parent_path().c_str(), 0700);
  }
  // Written beside the file and renamed over it, so a failed write leaves the old file whole. The
  // temporary file is always a new one of ours: a name left by an earlier run (or a link put there)
  // is removed, never opened, so no write goes through a link.
  const std::string temp = path_ + ".tmp";
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = ::open(temp.c_str(), flags, 0600);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = ::open(temp.c_str(), flags, 0600);
  if (fd < 0) {
    notice = failed;
    return;
  }
  bool ok = true;
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temp.c_str(), path_.c_str()) != 0) {
    ::unlink(temp.c_str());
    notice = failed;
  }
}

}  // namespace shell::hid
