// One open device node's I/O thread, over a socket pair in place of a hidraw node (datagrams
// keep report boundaries as hidraw reads do): order of a write's answer and the device's reply,
// a node that stops reading, and a stop that never waits on a stuck device.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "hid_node_io.h"

namespace {

using shell::hid::Bytes;
using shell::hid::NodeIo;
using namespace std::chrono_literals;

// A socket pair's closed end must not end the test process.
const bool kNoSigpipe = [] {
  signal(SIGPIPE, SIG_IGN);
  return true;
}();

// The test's "main thread": posted jobs run when the test runs the loop. The jobs live apart,
// so a node thread left to end by itself may still post after its test has ended.
struct Loop {
  struct Jobs {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
  };
  std::shared_ptr<Jobs> shared = std::make_shared<Jobs>();
  std::mutex& mu = shared->mu;
  std::condition_variable& cv = shared->cv;
  std::deque<std::function<void()>>& jobs = shared->queue;

  shell::hid::Post poster() {
    return [shared = shared](std::function<void()> fn) {
      {
        std::lock_guard lock(shared->mu);
        shared->queue.push_back(std::move(fn));
      }
      shared->cv.notify_all();
      return true;
    };
  }
  // Runs posted jobs until `done` holds or the time is up.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      std::unique_lock lock(mu);
      if (!cv.wait_until(lock, end, [&] { return !jobs.empty(); })) return done();
      auto job = std::move(jobs.front());
      jobs.pop_front();
      lock.unlock();
      job();
    }
    return true;
  }
  void run_pending() {
    run_until([&] {
      std::lock_guard lock(mu);
      return jobs.empty();
    }, 200ms);
  }
};

struct Pair {
  int node = -1, device = -1;
  Pair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    node = fds[0];
    device = fds[1];
  }
  ~Pair() {
    if (device >= 0) ::close(device);
  }
  Bytes device_reads() {
    Bytes b(256);
    const ssize_t n = ::read(device, b.data(), b.size());
    b.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return b;
  }
  void device_sends(const Bytes& b) { ASSERT_EQ(::write(device, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
};

TEST(HidNodeIo, AWritesAnswerComesBeforeTheReplyTheDeviceGaveAtOnce) {
  Loop loop;
  Pair pair;
  std::vector<std::string> events;
  auto io = NodeIo::start(pair.node, loop.poster(),
                          {[&](Bytes b) { events.push_back("input " + shell::hid::to_hex(b)); }, [&] { events.push_back("failed"); }});
  for (int round = 0; round < 200; ++round) {
    events.clear();
    io->write({0x00, 0x55, static_cast<std::uint8_t>(round)}, [&](std::string e) { events.push_back("written" + e); });
    // The device answers as soon as it has the bytes, before the thread can read again.
    ASSERT_EQ(pair.device_reads(), (Bytes{0x00, 0x55, static_cast<std::uint8_t>(round)}));
    pair.device_sends({0xAA, static_cast<std::uint8_t>(round)});
    ASSERT_TRUE(loop.run_until([&] { return events.size() == 2; }));
    ASSERT_EQ(events[0], "written") << "round " << round;
    ASSERT_EQ(events[1], "input aa" + shell::hid::to_hex({static_cast<std::uint8_t>(round)}));
  }
  EXPECT_TRUE(io->stop(1000ms));
}

TEST(HidNodeIo, ANodeThatStopsReadingIsReportedOnceAndLaterRequestsFail) {
  Loop loop;
  Pair pair;
  int failed = 0;
  std::vector<std::string> answers;
  auto io = NodeIo::start(pair.node, loop.poster(), {[](Bytes) {}, [&] { ++failed; }});
  ::close(pair.device);  // unplugged
  pair.device = -1;
  ASSERT_TRUE(loop.run_until([&] { return failed > 0; }));
  io->write({0x00, 0x01}, [&](std::string e) { answers.push_back("write " + e); });
  io->get_feature(3, 8, [&](std::string e, Bytes b) { answers.push_back("feature " + e + " " + std::to_string(b.size())); });
  ASSERT_TRUE(loop.run_until([&] { return answers.size() == 2; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"write ENODEV", "feature ENODEV 0"}));
  loop.run_pending();
  EXPECT_EQ(failed, 1) << "reported once, not polled again and again";
  EXPECT_TRUE(io->stop(1000ms));
}

TEST(HidNodeIo, FeatureRequestsTheNodeRefusesAnswerWithTheError) {
  Loop loop;
  Pair pair;
  std::vector<std::string> answers;
  auto io = NodeIo::start(pair.node, loop.poster(), {[](Bytes) {}, [] {}});
  io->set_feature({0x03, 0x01}, [&](std::string e) { answers.push_back(e); });
  io->get_feature(3, 8, [&](std::string e, Bytes b) { answers.push_back(e + (b.empty() ? "" : " with data")); });
  ASSERT_TRUE(loop.run_until([&] { return answers.size() == 2; }));
  EXPECT_FALSE(answers[0].empty());
  EXPECT_FALSE(answers[1].empty());
  EXPECT_EQ(answers[1].find("with data"), std::string::npos);
  EXPECT_TRUE(io->stop(1000ms));
}

TEST(HidNodeIo, StopNeverWaitsOnAStuckDeviceAndNothingArrivesAfterIt) {
  Loop loop;
  Pair pair;
  int after = 0;
  // A device that takes no more: the node's writes fill the socket and the next one blocks.
  const int small = 4096;
  setsockopt(pair.node, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto io = NodeIo::start(pair.node, loop.poster(), {[&](Bytes) { ++after; }, [&] { ++after; }});
  int written = 0;
  for (int i = 0; i < 400; ++i) io->write(Bytes(1024, 0x11), [&](std::string) { ++written; });
  loop.run_until([&] { return false; }, 300ms);  // the thread is inside a blocked write by now
  ASSERT_LT(written, 400);
  written = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(io->stop(50ms)) << "the stuck thread is left to end by itself";
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1000ms);
  pair.device_sends({0x01});
  ::close(pair.device);  // the blocked write fails now and the thread ends on its own
  pair.device = -1;
  loop.run_until([&] { return false; }, 300ms);
  EXPECT_EQ(after, 0) << "no report after stop";
  EXPECT_EQ(written, 0) << "no answer after stop";
}

TEST(HidNodeIo, RequestsPastTheBoundAreRefusedAtOnceWhileTheDeviceTakesNothing) {
  Loop loop;
  Pair pair;
  const int small = 4096;
  setsockopt(pair.node, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto io = NodeIo::start(pair.node, loop.poster(), {[](Bytes) {}, [] {}});
  const std::size_t sent = NodeIo::kMaxQueuedJobs + 500;
  std::size_t refused = 0, other = 0;
  for (std::size_t i = 0; i < sent; ++i)
    io->write(Bytes(1024, 0x22), [&](std::string e) { (e == "EAGAIN" ? refused : other)++; });
  // The device reads nothing: what is past the bound answers anyway, and at once (a few writes
  // fit in the socket's buffer before it blocks, and free their places).
  const std::size_t past = sent - NodeIo::kMaxQueuedJobs;
  EXPECT_TRUE(loop.run_until([&] { return refused >= past - 16; }, 2000ms)) << refused;
  EXPECT_LE(refused, past) << "only what did not fit is refused";
  ::close(pair.device);  // the blocked write fails now and the thread ends on its own
  pair.device = -1;
  io->stop(50ms);
}

TEST(HidNodeIo, StopOfAnIdleNodeEndsItsThreadAtOnce) {
  Loop loop;
  Pair pair;
  int inputs = 0;
  auto io = NodeIo::start(pair.node, loop.poster(), {[&](Bytes) { ++inputs; }, [] {}});
  pair.device_sends({0x01});
  ASSERT_TRUE(loop.run_until([&] { return inputs == 1; }));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(io->stop(1000ms));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
  pair.device_sends({0x02});
  loop.run_pending();
  EXPECT_EQ(inputs, 1);
}

}  // namespace
