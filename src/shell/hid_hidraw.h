// The product's HID source: udev enumeration and hot-plug of hidraw nodes, with the parent USB
// or Bluetooth device for the physical grouping, the product name and the serial number; and per
// open node one I/O thread that reads input reports and runs writes and feature requests in
// order, handing every result to the main loop through `post`.
#pragma once

#include <functional>
#include <memory>

#include "hid_source.h"

namespace shell::hid {

// Queues a job for the main thread; false once the main loop is gone.
using Post = std::function<bool(std::function<void()>)>;

std::unique_ptr<DeviceSource> make_hidraw_source(Post post);

}  // namespace shell::hid
