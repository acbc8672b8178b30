// The devices the user granted to an origin through the chooser, kept across runs in a small
// JSON file in the host's per-user data directory. A device is known by its vendor id, product
// id and serial number, or by its product name when it has no serial number; every interface of
// one physical device shares that key, so one grant covers them all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace shell::hid {

struct GrantKey {
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string serial;        // empty: the device has none
  std::string product_name;  // the key when there is no serial number
};

// True when both name the same device.
bool same_device(const GrantKey& a, const GrantKey& b);

class GrantStore {
 public:
  // Loads `path`. A missing file is an empty store; a damaged one is moved aside (renamed with a
  // ".corrupt" suffix, so nothing is lost) and the store starts empty: see `notice`.
  explicit GrantStore(std::string path);

  bool granted(const std::string& origin, const GrantKey& key) const;
  // Adds the grant and writes the file; the grant holds for this run even when the write fails.
  void grant(const std::string& origin, const GrantKey& key);
  void forget(const std::string& origin, const GrantKey& key);

  // What the last load or write had to report (a damaged file set aside, a failed write), or
  // empty. The caller shows it and clears it.
  std::string notice;
  const std::string& path() const { return path_; }

 private:
  struct Entry {
    std::string origin;
    GrantKey key;
  };
  void load();
  void save();

  std::string path_;
  std::vector<Entry> entries_;
};

}  // namespace shell::hid
