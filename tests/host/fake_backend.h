// A recording backend for the platform-free tests: windows, trays and dialogs as data, every call
// written to a shared log. Runs posted work inline.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.h"
#include "core.h"

namespace testing_host {

// Shared between a test and its backend, so the records can still be read once the backend is
// gone. Tests fill in launch_error and the next_ fields beforehand to script the answers, and read
// the rest afterwards.
struct FakeLog {
  std::mutex mu;
  std::vector<std::string> calls;
  std::vector<shell::Menu> tray_menus;  // every menu the tray had, in order
  shell::TrayConfig tray;
  bool tray_built = false;
  std::function<void(shell::WindowEvent&)> window_handler;
  std::function<void(const shell::MenuEvent&)> on_menu;
  std::function<void(const shell::TrayEvent&)> on_event;
  std::vector<std::string> launched;
  std::vector<std::thread::id> launch_threads;  // the thread of each launch
  std::string launch_error;                     // when set, every launch fails with it
  // Not cleared by use: every later save dialog gets the same answer until the test changes it.
  // The same holds for next_open.
  std::optional<std::string> next_save;
  std::vector<std::string> next_open;
  shell::Json dialog_options;  // what the last dialog was given

  void add(std::string call) {
    std::lock_guard lock(mu);
    calls.push_back(std::move(call));
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mu);
    // Leaves the list empty, so each take() returns only the calls made since the previous one.
    return std::exchange(calls, {});
  }
  std::string last_tray_label() {
    std::lock_guard lock(mu);
    // Looks at the first item of the newest menu; without a menu, or with an empty one, the label
    // is "".
    return tray_menus.empty() || tray_menus.back().items.empty() ? "" : tray_menus.back().items[0].text;
  }
};

// By default every operation succeeds; a test names just the flags it wants to change, as in
// {.fail_window = true}.
struct FakeOptions {
  bool fail_init = false;
  bool fail_window = false;
  bool fail_tray = false;
  bool fail_set_menu = false;
  bool with_window = true;
  bool tray_hidden = false;  // no tray host shows the icon
};

class FakeBackend final : public shell::Backend {
 public:
  FakeBackend(std::shared_ptr<FakeLog> log, FakeOptions opt = {}) : log_(std::move(log)), opt_(opt) {}
  // The handlers are the backend's records, shown through the log; they go with the backend.
  ~FakeBackend() override {
    // The log can outlive the backend, and a handler may own parts of the shell through its
    // captures. Left in the log, it would keep them alive, and the test that expects the core to
    // expire would fail.
    std::lock_guard lock(log_->mu);
    log_->window_handler = nullptr;
    log_->on_menu = nullptr;
    log_->on_event = nullptr;
  }

  shell::Status init(const vornax::AppContext&) override {
    // Logged before the failure check, so a refused attempt shows up as well; create_window does
    // the same.
    log_->add("init");
    if (opt_.fail_init) return shell::Error{"no display"};
    return std::nullopt;
  }
  shell::Status create_window(const vornax::WindowConfig& c, shell::MessageSink) override {
    log_->add("create_window " + c.label);
    if (opt_.fail_window) return shell::Error{"window refused"};
    return std::nullopt;
  }
  // Answers from the options alone, whether or not create_window was called.
  bool has_window(std::string_view label) override { return opt_.with_window && label == "main"; }
  shell::Status window_op(std::string_view label, shell::WindowOp op) override {
    // Indexed by the value of WindowOp, so the names must stay in the order of its enumerators.
    static const char* names[] = {"show", "hide", "unminimize", "focus"};
    log_->add(std::string(names[static_cast<int>(op)]) + " " + std::string(label));
    return std::nullopt;
  }
  void set_window_handler(std::string_view, std::function<void(shell::WindowEvent&)> h) override {
    // The label is ignored and only one handler is kept, so a later call replaces the earlier one.
    log_->window_handler = std::move(h);
  }
  shell::Expected<std::uint64_t> create_tray(const shell::TrayConfig& c, std::function<void(const shell::MenuEvent&)> m,
                                             std::function<void(const shell::TrayEvent&)> e) override {
    // Fails before anything is recorded, so tray_built stays false and the handlers passed in are
    // dropped.
    if (opt_.fail_tray) return shell::Error{"no tray"};
    std::lock_guard lock(log_->mu);
    log_->tray = c;
    log_->tray_built = true;
    log_->tray_menus.push_back(c.menu);
    log_->on_menu = std::move(m);
    log_->on_event = std::move(e);
    // A constant id is enough for a single tray; set_tray_menu and tray_shown ignore it.
    return std::uint64_t{1};
  }
  shell::Status set_tray_menu(std::uint64_t, const shell::Menu& menu) override {
    // A refused menu is not recorded, so last_tray_label() keeps giving the previous one.
    if (opt_.fail_set_menu) return shell::Error{"menu refused"};
    std::lock_guard lock(log_->mu);
    log_->tray_menus.push_back(menu);
    return std::nullopt;
  }
  bool tray_shown(std::uint64_t) override { return !opt_.tray_hidden; }
  // Returns at once instead of waiting for events, with the code of the last request_exit, or 0 if
  // there was none.
  int run_loop() override {
    log_->add("run_loop");
    return exit_code_;
  }
  bool request_exit(int code) override {
    log_->add("request_exit " + std::to_string(code));
    exit_code_ = code;
    return true;
  }
  // Runs the work on the calling thread before returning, so its effects are visible as soon as
  // post() is back. The caller must not hold a lock that the work needs.
  bool post(std::function<void()> fn) override {
    fn();
    return true;
  }
  // Every thread passes for the main one, in keeping with post() running work wherever it is
  // called.
  bool is_main_thread() const override { return true; }
  // Only the call is noted; the descriptor is not watched and the callback never runs.
  void watch_fd(int, std::function<void()>) override { log_->add("watch_fd"); }
  void save_dialog(std::string_view, const shell::Json& options,
                   std::function<void(std::optional<std::string>)> done) override {
    log_->dialog_options = options;
    // The callback runs before save_dialog returns, and open_dialog works the same way.
    done(log_->next_save);
  }
  void open_dialog(std::string_view, const shell::Json& options,
                   std::function<void(std::vector<std::string>)> done) override {
    log_->dialog_options = options;
    done(log_->next_open);
  }
  shell::Status launch_uri(const std::string& uri) override {
    std::lock_guard lock(log_->mu);
    // Recorded before the error is considered, so failed launches appear in the list too.
    log_->launched.push_back(uri);
    log_->launch_threads.push_back(std::this_thread::get_id());
    if (!log_->launch_error.empty()) return shell::Error{log_->launch_error};
    return std::nullopt;
  }

 private:
  std::shared_ptr<FakeLog> log_;
  FakeOptions opt_;
  int exit_code_ = 0;
};

}  // namespace testing_host
