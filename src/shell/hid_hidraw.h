// The product's HID source: udev enumeration and hot-plug of hidraw nodes, with the parent USB
// or Bluetooth device for the physical grouping, the product name and the serial number; and per
// open node one I/O thread (NodeIo) handing its results to the main loop through `post`.
#pragma once

#include <functional>
#include <memory>

#include "hid_node_io.h"
#include "hid_source.h"

namespace shell::hid {

std::unique_ptr<DeviceSource> make_hidraw_source(Post post);

}  // namespace shell::hid
