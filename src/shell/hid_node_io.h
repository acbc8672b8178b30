// The I/O of one open HID device node on a thread of its own: it reads input reports and runs
// the queued writes and feature requests in order, and hands every result to the main thread
// through `post`, a write's result before any report read after it. A node that fails to read
// (unplugged, or misbehaving) is reported once and its thread ends, instead of being polled
// again and again. No toolkit here: the hidraw source builds on it, the host tests drive it
// over a socket pair.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "hid_source.h"

namespace shell::hid {

// The name of an errno value as the sources report it ("EACCES", "ENODEV", ...).
std::string errno_name(int e);

// Queues a job for the main thread; false once the main loop is gone. Callable from any thread.
using Post = std::function<bool(std::function<void()>)>;

class NodeIo {
 public:
  // Requests waiting for the node; beyond this a request is refused at once with EAGAIN.
  static constexpr std::size_t kMaxQueuedJobs = 1024;

  struct Callbacks {
    std::function<void(Bytes)> input;  // one input report as read
    std::function<void()> failed;      // the node failed to read; the thread has ended
  };

  // Takes `fd` (closed with the last holder of the node). Callbacks and `done`s run through
  // `post`, never after stop().
  static std::shared_ptr<NodeIo> start(int fd, Post post, Callbacks callbacks);
  ~NodeIo();

  void write(Bytes bytes, Done done);
  void set_feature(Bytes bytes, Done done);
  // `length` counts the id byte.
  void get_feature(std::uint8_t report_id, std::size_t length, FeatureDone done);

  // Ends the thread, waiting at most `wait`: a thread stuck in a device call is left to end by
  // itself later, so no one ever waits on a device. True when it ended in time. Main thread.
  bool stop(std::chrono::milliseconds wait);

  NodeIo(const NodeIo&) = delete;
  NodeIo& operator=(const NodeIo&) = delete;

 private:
  struct State;
  explicit NodeIo(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace shell::hid
