// The probe build's HID source over the tests' Unix socket (hid_socket_source.cpp).
#pragma once

#include <memory>
#include <string>

#include "hid_source.h"

namespace shell::hid {

std::unique_ptr<DeviceSource> make_socket_source(std::string path);

}  // namespace shell::hid
