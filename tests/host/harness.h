// A shell core over the fake backend with the five services and the app's router, and a
// synchronous call helper that waits for the page's answer.
#pragma once

#include <future>

#include "fake_backend.h"
#include "host.h"
#include "services.h"

namespace testing_host {

struct Reply {
  bool ok = false;
  shell::Json value;
};

struct Harness {
  std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>();
  std::shared_ptr<shell::Core> core = std::make_shared<shell::Core>();

  explicit Harness(FakeOptions opt = {}) {
    core->context = vornax::build_app_context();
    core->backend = std::make_unique<FakeBackend>(log, opt);
    core->services.push_back(shell::make_opener_service());
    core->services.push_back(shell::make_dialog_service());
    core->services.push_back(shell::make_fs_service());
    core->services.push_back(shell::make_shell_service());
    core->router = vornax::route_app_command;
  }
  // As the end of a run does: the managed tray and the backend's handlers hold the core.
  ~Harness() {
    core->tasks.stop();
    core->state.clear();
    core->backend.reset();
  }

  shell::AppHandle app() { return core->handle(); }

  Reply call(const std::string& label, bool local, const std::string& json) {
    auto done = std::make_shared<std::promise<Reply>>();
    auto future = done->get_future();
    core->dispatch(label, local, json, [done](bool ok, std::string v) { done->set_value({ok, shell::Json::parse(v)}); });
    if (future.wait_for(std::chrono::seconds(5)) != std::future_status::ready) return {false, "no answer"};
    return future.get();
  }
  Reply call(const std::string& cmd, const shell::Json& args) {
    return call("main", true, shell::Json{{"cmd", cmd}, {"args", args}}.dump());
  }
};

}  // namespace testing_host
