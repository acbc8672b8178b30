// Where HID interfaces come from and how their bytes move: the udev/hidraw source of the product,
// and in the probe build the test socket. One interface is one device node; the service above
// it knows nothing of either.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "hid_core.h"

namespace shell::hid {

struct InterfaceInfo {
  std::string id;  // the source's own name of the interface while it is attached
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string product_name;
  std::string serial;    // empty when the device has none
  std::string physical;  // equal for every interface of one physical device
  Bytes descriptor;
  std::string node;            // "/dev/hidraw3", when there is a node
  std::string access_problem;  // why this user may not open it (no permission on the node), or empty
};

// What a source reports; always called on the main thread.
class SourceEvents {
 public:
  virtual ~SourceEvents() = default;
  virtual void attached(InterfaceInfo info) = 0;
  virtual void detached(const std::string& id) = 0;
  // An input report as the node gives it (the id byte first when the device numbers reports).
  virtual void input(const std::string& id, Bytes raw) = 0;
};

// An error is an errno name ("EACCES", "ENODEV", "EIO") or a short text; empty is success.
using Done = std::function<void(std::string error)>;
using FeatureDone = std::function<void(std::string error, Bytes raw)>;

// Every call comes on the main thread, and each `done` is called exactly once on it, also when
// the interface goes away first.
class DeviceSource {
 public:
  virtual ~DeviceSource() = default;
  // Starts enumeration and hot-plug; the interfaces present now are reported at once or soon.
  virtual void start(SourceEvents& events) = 0;
  // Ends every reader and watch without waiting on a device; no event and no `done` comes after.
  virtual void stop() = 0;
  virtual void open(const std::string& id, Done done) = 0;
  virtual void close(const std::string& id) = 0;
  // `bytes` as the node takes them: the id byte, then the report. `done` comes before any input
  // that the node gives after the write.
  virtual void write(const std::string& id, Bytes bytes, Done done) = 0;
  virtual void set_feature(const std::string& id, Bytes bytes, Done done) = 0;
  // `length` counts the id byte; the answer starts with the id byte as the node gives it.
  virtual void get_feature(const std::string& id, std::uint8_t report_id, std::size_t length, FeatureDone done) = 0;
};

}  // namespace shell::hid
