/*
 * Keeps device calls off the main thread. Requests become jobs in a mutex-guarded queue, and an
 * eventfd wakes the node's thread out of poll to run them; between batches that thread reads at
 * most one input report. Answers travel back as closures handed to the post function, and a flag
 * cleared by stop silences those still under way. The state behind this is shared by the NodeIo
 * object and its thread, so it lives until both have let go.
 */
#include "hid_node_io.h"

#include <errno.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace shell::hid {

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
    case ENOTTY: return "ENOTTY";
    case EOVERFLOW: return "EOVERFLOW";
    default: return std::strerror(e);
  }
}

namespace {

// Largest report the kernel hands over in one read.
constexpr std::size_t kReadBuffer = 16384;

// For a GetFeature job, bytes holds just the report id and length the buffer size; the other kinds
// send bytes whole. An empty error text passed to done means success.
struct Job {
  enum class Kind { Write, SetFeature, GetFeature } kind;
  Bytes bytes;
  std::size_t length = 0;
  std::function<void(std::string, Bytes)> done;
};

}  // namespace

struct NodeIo::State {
  int fd = -1;
  int wake = -1;
  Post post;
  Callbacks callbacks;
  std::mutex mu;
  std::deque<Job> jobs;
  std::size_t taken = 0;  // jobs the thread has taken from the queue and not finished yet
  std::atomic<bool> stopping{false};
  bool ended = false;  // the thread takes no more jobs (under mu)
  // Set on the main thread by stop(); every result posted to the main thread checks it there.
  std::shared_ptr<bool> live = std::make_shared<bool>(true);
  std::thread thread;
  std::future<void> finished;

  // Runs when the last holder lets go, so a detached thread still inside a device call never has
  // its descriptor closed or reused under it.
  ~State() {
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
  }

  void signal() {
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }

  // The closure copies the live pointer and not the state, so it may run after the state is gone.
  // The flag is written and read on the main thread, so it needs no lock.
  void to_main(std::function<void()> fn) {
    post([live = live, fn = std::move(fn)] {
      if (*live) fn();
    });
  }

  void queue(Job job) {
    const char* refusal = "ENODEV";
    {
      std::lock_guard lock(mu);
      // Jobs already taken by the thread count too: with 1000 taken and 10 of them finished, 990
      // remain and 34 more fit under the bound of 1024.
      if (!ended && jobs.size() + taken < NodeIo::kMaxQueuedJobs) {
        jobs.push_back(std::move(job));
        signal();
        return;
      }
      // A device that takes nothing for long leaves the page's requests waiting: past the bound
      // they are refused at once rather than piling up.
      if (!ended) refusal = "EAGAIN";
    }
    to_main([done = std::move(job.done), refusal] { done(refusal, {}); });
  }

  // The thread is done: what is still queued fails, as does anything queued later.
  void end() {
    std::deque<Job> rest;
    {
      std::lock_guard lock(mu);
      ended = true;
      rest.swap(jobs);
    }
    for (auto& job : rest) to_main([done = std::move(job.done)] { done("ENODEV", {}); });
  }

  void run_jobs() {
    std::deque<Job> batch;
    {
      std::lock_guard lock(mu);
      batch.swap(jobs);
      taken = batch.size();
    }
    for (auto& job : batch) {
      Bytes answer;
      int rc = 0;
      switch (job.kind) {
        case Job::Kind::Write:
          rc = static_cast<int>(::write(fd, job.bytes.data(), job.bytes.size()));
          break;
        case Job::Kind::SetFeature:
          rc = ioctl(fd, HIDIOCSFEATURE(job.bytes.size()), job.bytes.data());
          break;
        case Job::Kind::GetFeature:
          answer.assign(job.length, 0);
          answer[0] = job.bytes[0];
          rc = ioctl(fd, HIDIOCGFEATURE(answer.size()), answer.data());
          if (rc >= 0) answer.resize(static_cast<std::size_t>(rc));
          break;
      }
      const std::string error = rc < 0 ? errno_name(errno) : "";
      if (rc < 0) answer.clear();
      to_main([done = std::move(job.done), error, answer = std::move(answer)]() mutable { done(error, std::move(answer)); });
      std::lock_guard lock(mu);
      --taken;
    }
  }

  void run() {
    Bytes buffer(kReadBuffer);
    while (!stopping) {
      run_jobs();
      // A job queued after run_jobs has swapped the queue leaves the eventfd readable, so this
      // poll returns at once and the job is not missed.
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        (void)!::read(wake, &count, sizeof count);
      }
      if (stopping) break;
      bool failed = (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
      if (!failed && (fds[0].revents & POLLIN)) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
          to_main([input = callbacks.input, report = Bytes(buffer.begin(), buffer.begin() + n)]() mutable { input(std::move(report)); });
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
          // A read of 0 means end of file. EAGAIN and EINTR only mean nothing was read this time,
          // so the loop polls again.
          failed = true;
        }
      }
      if (failed) {
        end();
        to_main(callbacks.failed);
        return;
      }
    }
    end();
  }
};

std::shared_ptr<NodeIo> NodeIo::start(int fd, Post post, Callbacks callbacks) {
  auto state = std::make_shared<State>();
  state->fd = fd;
  state->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  state->post = std::move(post);
  state->callbacks = std::move(callbacks);
  // std::thread has no timed join, so stop waits on this promise's future instead.
  auto finished = std::make_shared<std::promise<void>>();
  state->finished = finished->get_future();
  // The thread holds its own share of the state, so one left to end by itself stays sound.
  state->thread = std::thread([state, finished] {
    state->run();
    finished->set_value();
  });
  return std::shared_ptr<NodeIo>(new NodeIo(std::move(state)));
}

// A std::thread destroyed while joinable terminates the program; a stop with no wait joins or
// detaches it first.
NodeIo::~NodeIo() { stop(std::chrono::milliseconds(0)); }

void NodeIo::write(Bytes bytes, Done done) {
  state_->queue(Job{Job::Kind::Write, std::move(bytes), 0, [done = std::move(done)](std::string e, Bytes) { done(e); }});
}

void NodeIo::set_feature(Bytes bytes, Done done) {
  state_->queue(Job{Job::Kind::SetFeature, std::move(bytes), 0, [done = std::move(done)](std::string e, Bytes) { done(e); }});
}

void NodeIo::get_feature(std::uint8_t report_id, std::size_t length, FeatureDone done) {
  // At least one byte, since run_jobs stores the report id in the first one: a length of 0 becomes
  // 1.
  state_->queue(Job{Job::Kind::GetFeature, Bytes{report_id}, std::max<std::size_t>(length, 1), std::move(done)});
}

bool NodeIo::stop(std::chrono::milliseconds wait) {
  *state_->live = false;
  if (!state_->thread.joinable()) return true;
  // Set before the signal: woken first, the thread could find the flag still false and go back to
  // sleep in poll.
  state_->stopping = true;
  state_->signal();
  if (state_->finished.wait_for(wait) == std::future_status::ready) {
    state_->thread.join();
    return true;
  }
  state_->thread.detach();
  return false;
}

}  // namespace shell::hid
