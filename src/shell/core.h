// The shell's state behind AppHandle: context, backend, services, router, managed state, the
// task run time and the file scopes shared by the dialog and file services.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

#include "backend.h"
#include "hid_service.h"
#include "path_scope.h"
#include "shell.h"
#include "tasks.h"

namespace shell {

struct Core : std::enable_shared_from_this<Core> {
  vornax::AppContext context;
  std::unique_ptr<Backend> backend;
  std::vector<std::unique_ptr<Service>> services;
  CommandRouter router;
  std::mutex state_mu;
  std::map<std::type_index, std::shared_ptr<void>> state;
  TaskRuntime tasks;
  PathScopes scopes;
  std::unique_ptr<hid::Service> hid;  // the page's navigator.hid, when the backend offers it
  std::atomic<bool> loop_running{false};

  AppHandle handle() { return AppHandle(shared_from_this()); }

  // Routes one page message: plugin commands through the runtime authority to their service,
  // every other name to the app's router. Always answers `reply` exactly once.
  // WebHID's commands come only on the lane "hid", and that lane carries nothing else.
  void dispatch(std::string label, bool local, PageMessage message, Responder::Sink reply);
  // The call with its arguments read, on the main thread.
  void route(std::string label, bool local, PageMessage message, Json payload, Responder responder);
  // The same for a message given as one JSON text {cmd, args}, on the lane "app".
  void dispatch(std::string label, bool local, const std::string& json, Responder::Sink reply);

  // A reply sink that hands the answer to the main thread whatever thread answers.
  Responder::Sink on_main(Responder::Sink sink);
};

}  // namespace shell
