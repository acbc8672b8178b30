// The asynchronous run time of host commands: a small pool of worker threads fed from one queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace shell {

class TaskRuntime {
 public:
  explicit TaskRuntime(unsigned workers = 2) : workers_(workers) {}
  ~TaskRuntime() { stop(); }
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task) {
    {
      std::lock_guard lock(mu_);
      // After stop() has set the flag, a new task is dropped silently. This also keeps threads_
      // from changing while stop() walks it without the lock.
      if (stopped_) return;
      queue_.push_back(std::move(task));
      // Threads start on demand: one is added only when no worker is waiting and the pool is below
      // its limit.
      if (threads_.size() < workers_ && idle_ == 0) threads_.emplace_back([this] { loop(); });
    }
    cv_.notify_one();
  }

  // Lets queued tasks finish, then joins the workers.
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_)
      if (t.joinable()) t.join();
    threads_.clear();
  }

 private:
  void loop() {
    std::unique_lock lock(mu_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
      --idle_;
      // Waking with an empty queue can only mean stopped_, so a stopping worker drains what is
      // queued before it leaves.
      if (queue_.empty()) return;
      auto task = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked while the task runs, so the task may itself call spawn().
      lock.unlock();
      task();
      lock.lock();
    }
  }

  unsigned workers_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> threads_;
  unsigned idle_ = 0;
  bool stopped_ = false;
};

}  // namespace shell
