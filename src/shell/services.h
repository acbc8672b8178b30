// The shell's native services, registered by name with Builder::plugin.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell.h"

namespace shell {

// Called on the main thread with a later launch's arguments and working directory.
// Exit code of a later launch whose running copy holds the lock but did not take the launch.
inline constexpr int kNoAnswerExitCode = 101;

using SecondInstanceCallback = std::function<void(AppHandle&, std::vector<std::string> args, std::string cwd)>;

std::unique_ptr<Service> make_opener_service();                                   // "opener"
std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback cb);  // "single-instance"
std::unique_ptr<Service> make_dialog_service();                                   // "dialog"
std::unique_ptr<Service> make_fs_service();                                       // "fs"
std::unique_ptr<Service> make_shell_service();                                    // "shell"

}  // namespace shell
