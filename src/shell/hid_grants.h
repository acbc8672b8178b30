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
  // Loads `path`. A missing file is an empty store. A damaged one (not JSON of this format, larger
  // than the bound, or no regular file: a symbolic link, a directory, a FIFO, a device) is moved
  // aside (renamed with a ".corrupt" suffix, so nothing is lost) and the store starts empty. A file
  // that cannot be read is left as it is and never written in this run: grants made then hold
  // until the program ends. Either way `notice` says so.
  explicit GrantStore(std::string path);

  bool granted(const std::string& origin, const GrantKey& key) const;
  // Adds the grant and writes the file; the grant holds for this run even when the write fails
  // or the file is not written in this run.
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
  // Moves the damaged file aside, or keeps it unwritten when it cannot be moved.
  void set_aside(const std::string& why);
  // Keeps a file that could not be read (`err`), unwritten.
  void keep_unread(int err);
  void save();

  std::string path_;
  std::vector<Entry> entries_;
  // False when the file on disk could not be read or set aside: it is then never replaced.
  bool writable_ = true;
};

}  // namespace shell::hid
