#include "hid_hidraw.h"

#include "hid_node_io.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>

namespace shell::hid {
namespace {

// How long stop and close wait for a reader to end; one stuck in a device call is left to end
// on its own, so the program never waits on a device.
constexpr auto kJoinWait = std::chrono::milliseconds(300);

std::string text_or_empty(const char* s) { return s ? s : ""; }

Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "0003:0000A8A4:00002255" -> bus, vendor, product.
bool parse_hid_id(const char* text, unsigned* bus, unsigned* vendor, unsigned* product) {
  return text && std::sscanf(text, "%x:%x:%x", bus, vendor, product) == 3 && *vendor <= 0xFFFF && *product <= 0xFFFF;
}

// What udev knows of one hidraw node, without opening it (sysfs holds the descriptor, readable
// by everyone), so a node this user may not open still shows in the chooser with the reason.
std::optional<InterfaceInfo> describe(udev_device* raw) {
  const char* node = udev_device_get_devnode(raw);
  udev_device* hid = udev_device_get_parent_with_subsystem_devtype(raw, "hid", nullptr);
  if (!node || !hid) return std::nullopt;
  unsigned bus = 0, vendor = 0, product = 0;
  if (!parse_hid_id(udev_device_get_property_value(hid, "HID_ID"), &bus, &vendor, &product)) return std::nullopt;
  InterfaceInfo info;
  info.id = text_or_empty(udev_device_get_syspath(raw));
  info.node = node;
  info.vendor_id = static_cast<std::uint16_t>(vendor);
  info.product_id = static_cast<std::uint16_t>(product);
  info.product_name = text_or_empty(udev_device_get_property_value(hid, "HID_NAME"));
  info.serial = text_or_empty(udev_device_get_property_value(hid, "HID_UNIQ"));
  info.descriptor = read_file(text_or_empty(udev_device_get_syspath(hid)) + "/report_descriptor");
  // The USB device above the interface groups its interfaces and names the product; a Bluetooth
  // device's interfaces share the parent of their HID devices.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(raw, "usb", "usb_device")) {
    info.physical = text_or_empty(udev_device_get_syspath(usb));
    if (const char* p = udev_device_get_sysattr_value(usb, "product")) info.product_name = p;
    if (info.serial.empty()) info.serial = text_or_empty(udev_device_get_sysattr_value(usb, "serial"));
  } else if (udev_device* up = udev_device_get_parent(hid)) {
    info.physical = text_or_empty(udev_device_get_syspath(up));
  }
  if (info.physical.empty()) info.physical = text_or_empty(udev_device_get_syspath(hid));
  if (access(node, R_OK | W_OK) != 0) info.access_problem = "no permission on " + info.node;
  return info;
}

class HidrawSource final : public DeviceSource {
 public:
  explicit HidrawSource(Post post) : post_(std::move(post)) {}
  ~HidrawSource() override { stop(); }

  void start(SourceEvents& events) override {
    events_ = &events;
    udev_ = udev_new();
    if (!udev_) return;
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ && udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) == 0 &&
        udev_monitor_enable_receiving(monitor_) == 0) {
      watch_ = g_unix_fd_add(udev_monitor_get_fd(monitor_), G_IO_IN, &HidrawSource::on_monitor, this);  // hot-plug: no hurry
    }
    udev_enumerate* list = udev_enumerate_new(udev_);
    if (!list) return;
    udev_enumerate_add_match_subsystem(list, "hidraw");
    udev_enumerate_scan_devices(list);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(list)) {
      udev_device* dev = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
      if (!dev) continue;
      add(dev);
      udev_device_unref(dev);
    }
    udev_enumerate_unref(list);
  }

  void stop() override {
    if (!udev_) return;
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    for (auto& [id, node] : open_) node->stop(kJoinWait);
    open_.clear();
    known_.clear();
    if (monitor_) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    udev_unref(udev_);
    udev_ = nullptr;
  }

  void open(const std::string& id, Done done) override {
    const auto it = known_.find(id);
    if (it == known_.end()) return done("ENODEV");
    if (open_.count(id)) return done("EBUSY");
    const int fd = ::open(it->second.node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return done(errno_name(errno));
    // The node may have been given to another device since it was listed.
    hidraw_devinfo raw_info{};
    if (ioctl(fd, HIDIOCGRAWINFO, &raw_info) < 0 || static_cast<std::uint16_t>(raw_info.vendor) != it->second.vendor_id ||
        static_cast<std::uint16_t>(raw_info.product) != it->second.product_id) {
      ::close(fd);
      return done("ENODEV");
    }
    // The callbacks come on the main thread and only until the node is stopped.
    NodeIo::Callbacks callbacks{[this, id](Bytes report) { events_->input(id, std::move(report)); },
                                [this, id] { remove(id); }};
    open_.emplace(id, NodeIo::start(fd, post_, std::move(callbacks)));
    done("");
  }

  void close(const std::string& id) override {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    auto node = std::move(it->second);
    open_.erase(it);
    node->stop(kJoinWait);
  }

  void write(const std::string& id, Bytes bytes, Done done) override {
    const auto it = open_.find(id);
    if (it == open_.end()) return done("ENODEV");
    it->second->write(std::move(bytes), std::move(done));
  }

  void set_feature(const std::string& id, Bytes bytes, Done done) override {
    const auto it = open_.find(id);
    if (it == open_.end()) return done("ENODEV");
    it->second->set_feature(std::move(bytes), std::move(done));
  }

  void get_feature(const std::string& id, std::uint8_t report_id, std::size_t length, FeatureDone done) override {
    const auto it = open_.find(id);
    if (it == open_.end()) return done("ENODEV", {});
    it->second->get_feature(report_id, length, std::move(done));
  }

 private:
  static gboolean on_monitor(gint, GIOCondition, gpointer p) {
    auto* self = static_cast<HidrawSource*>(p);
    udev_device* dev = udev_monitor_receive_device(self->monitor_);
    if (!dev) return G_SOURCE_CONTINUE;
    const std::string action = text_or_empty(udev_device_get_action(dev));
    if (action == "add")
      self->add(dev);
    else if (action == "remove")
      self->remove(text_or_empty(udev_device_get_syspath(dev)));
    udev_device_unref(dev);
    return G_SOURCE_CONTINUE;
  }

  void add(udev_device* dev) {
    auto info = describe(dev);
    if (!info) return;
    if (info->descriptor.empty()) {
      // No readable descriptor in sysfs: ask the node itself, when this user may open it.
      const int fd = ::open(info->node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
      if (fd >= 0) {
        int size = 0;
        hidraw_report_descriptor desc{};
        if (ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
          desc.size = static_cast<__u32>(size);
          if (ioctl(fd, HIDIOCGRDESC, &desc) == 0) info->descriptor.assign(desc.value, desc.value + desc.size);
        }
        ::close(fd);
      }
    }
    if (known_.count(info->id)) remove(info->id);
    known_[info->id] = *info;
    events_->attached(std::move(*info));
  }

  // A node whose reader gave up (see NodeIo) leaves the list until it is plugged in again.
  void remove(const std::string& id) {
    if (!known_.erase(id)) return;
    close(id);
    events_->detached(id);
  }

  Post post_;
  SourceEvents* events_ = nullptr;
  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  guint watch_ = 0;
  std::map<std::string, InterfaceInfo> known_;
  std::map<std::string, std::shared_ptr<NodeIo>> open_;
};

}  // namespace

std::unique_ptr<DeviceSource> make_hidraw_source(Post post) { return std::make_unique<HidrawSource>(std::move(post)); }

}  // namespace shell::hid
