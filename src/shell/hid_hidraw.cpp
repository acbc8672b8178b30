#include "hid_hidraw.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace shell::hid {
namespace {

// Largest report the kernel hands over in one read.
constexpr std::size_t kReadBuffer = 16384;
// How long stop and close wait for a reader to end; one stuck in a device call is left to end
// on its own, so the program never waits on a device.
constexpr auto kJoinWait = std::chrono::milliseconds(300);

std::string errno_name(int e) {
  switch (e) {
    case EACCES: return "EACCES";
    case EPERM: return "EPERM";
    case ENOENT: return "ENOENT";
    case ENODEV: return "ENODEV";
    case ENXIO: return "ENXIO";
    case EIO: return "EIO";
    case EBUSY: return "EBUSY";
    case EPIPE: return "EPIPE";
    case ESHUTDOWN: return "ESHUTDOWN";
    case ETIMEDOUT: return "ETIMEDOUT";
    case EINVAL: return "EINVAL";
    case EOVERFLOW: return "EOVERFLOW";
    default: return std::strerror(e);
  }
}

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

// One open node: a thread that waits on the node and on its wake-up counter, reads input
// reports and runs the queued writes and feature requests in order.
struct OpenNode {
  struct Job {
    enum class Kind { Write, SetFeature, GetFeature } kind;
    Bytes bytes;
    std::size_t length = 0;
    std::function<void(std::string, Bytes)> done;  // posted to the main thread
  };

  int fd = -1;
  int wake = -1;
  std::mutex mu;
  std::deque<Job> jobs;
  std::atomic<bool> stopping{false};
  std::thread thread;
  std::future<void> finished;

  ~OpenNode() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }

  void signal() {
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }
};

class HidrawSource final : public DeviceSource {
 public:
  explicit HidrawSource(Post post) : post_(std::move(post)) {}
  ~HidrawSource() override { stop(); }

  void start(SourceEvents& events) override {
    events_ = &events;
    *alive_ = true;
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
    *alive_ = false;
    if (watch_) g_source_remove(watch_);
    watch_ = 0;
    for (auto& [id, node] : open_) end_reader(std::move(node));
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
    auto node = std::make_shared<OpenNode>();
    node->fd = fd;
    node->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (node->wake < 0) return done(errno_name(errno));
    auto finished = std::make_shared<std::promise<void>>();
    node->finished = finished->get_future();
    node->thread = std::thread([this, node, finished, id, post = post_, alive = alive_] {
      run_node(*node, post, alive,
               [this, id, node](Bytes report) {
                 // Reports a closed reader had read before it ended go nowhere.
                 const auto it = open_.find(id);
                 if (it != open_.end() && it->second == node) events_->input(id, std::move(report));
               },
               [this, id, node] { node_failed(id, node); });
      finished->set_value();
    });
    open_.emplace(id, std::move(node));
    done("");
  }

  void close(const std::string& id) override {
    const auto it = open_.find(id);
    if (it == open_.end()) return;
    auto node = std::move(it->second);
    open_.erase(it);
    end_reader(std::move(node));
  }

  void write(const std::string& id, Bytes bytes, Done done) override {
    queue(id, OpenNode::Job{OpenNode::Job::Kind::Write, std::move(bytes), 0, [done](std::string e, Bytes) { done(e); }});
  }

  void set_feature(const std::string& id, Bytes bytes, Done done) override {
    queue(id, OpenNode::Job{OpenNode::Job::Kind::SetFeature, std::move(bytes), 0, [done](std::string e, Bytes) { done(e); }});
  }

  void get_feature(const std::string& id, std::uint8_t report_id, std::size_t length, FeatureDone done) override {
    queue(id, OpenNode::Job{OpenNode::Job::Kind::GetFeature, Bytes{report_id}, length, std::move(done)});
  }

 private:
  void queue(const std::string& id, OpenNode::Job job) {
    const auto it = open_.find(id);
    if (it == open_.end()) return job.done("ENODEV", {});
    {
      std::lock_guard lock(it->second->mu);
      it->second->jobs.push_back(std::move(job));
    }
    it->second->signal();
  }

  // Runs on the node's thread until it is stopped or the node fails. Results go to the main
  // thread in the order they happen: a write's result before any report read after it.
  // `on_input` and `on_failed` run on the main thread, and only while the source runs.
  static void run_node(OpenNode& node, const Post& post, const std::shared_ptr<bool>& alive,
                       const std::function<void(Bytes)>& on_input, const std::function<void()>& on_failed) {
    auto to_main = [&](std::function<void()> fn) {
      post([alive, fn = std::move(fn)] {
        if (*alive) fn();
      });
    };
    Bytes buffer(kReadBuffer);
    while (!node.stopping) {
      std::deque<OpenNode::Job> jobs;
      {
        std::lock_guard lock(node.mu);
        jobs.swap(node.jobs);
      }
      for (auto& job : jobs) {
        std::string error;
        Bytes answer;
        int rc = 0;
        switch (job.kind) {
          case OpenNode::Job::Kind::Write:
            rc = static_cast<int>(::write(node.fd, job.bytes.data(), job.bytes.size()));
            break;
          case OpenNode::Job::Kind::SetFeature:
            rc = ioctl(node.fd, HIDIOCSFEATURE(job.bytes.size()), job.bytes.data());
            break;
          case OpenNode::Job::Kind::GetFeature:
            answer.assign(job.length, 0);
            answer[0] = job.bytes[0];
            rc = ioctl(node.fd, HIDIOCGFEATURE(answer.size()), answer.data());
            if (rc >= 0) answer.resize(static_cast<std::size_t>(rc));
            break;
        }
        if (rc < 0) error = errno_name(errno);
        to_main([done = std::move(job.done), error, answer = std::move(answer)]() mutable { done(error, std::move(answer)); });
      }
      pollfd fds[2] = {{node.fd, POLLIN, 0}, {node.wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        (void)!::read(node.wake, &count, sizeof count);
      }
      if (node.stopping) break;
      bool failed = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      if (!failed && (fds[0].revents & POLLIN)) {
        const ssize_t n = ::read(node.fd, buffer.data(), buffer.size());
        if (n > 0) {
          Bytes report(buffer.begin(), buffer.begin() + n);
          to_main([on_input, report = std::move(report)]() mutable { on_input(std::move(report)); });
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          failed = true;
        }
      }
      // A node that fails to read (unplugged, or the device misbehaves) is taken away instead of
      // being polled again and again.
      if (failed) {
        to_main(on_failed);
        break;
      }
    }
  }

  void end_reader(std::shared_ptr<OpenNode> node) {
    node->stopping = true;
    node->signal();
    if (node->finished.wait_for(kJoinWait) == std::future_status::ready)
      node->thread.join();
    else
      node->thread.detach();  // it holds its own share of the node and ends by itself
  }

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

  // The node's reader gave up: the interface leaves the list until it is plugged in again.
  void node_failed(const std::string& id, const std::shared_ptr<OpenNode>& node) {
    const auto it = open_.find(id);
    if (it == open_.end() || it->second != node) return;
    remove(id);
  }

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
  std::map<std::string, std::shared_ptr<OpenNode>> open_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(false);
};

}  // namespace

std::unique_ptr<DeviceSource> make_hidraw_source(Post post) { return std::make_unique<HidrawSource>(std::move(post)); }

}  // namespace shell::hid
