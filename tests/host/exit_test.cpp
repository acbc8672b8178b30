// Exit paths of the start-up: codes and the lines on standard error.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <future>
#include <stdexcept>

#include "fake_backend.h"
#include "host.h"
#include "services.h"
#include "single_instance.h"
#include "temp_dir.h"

namespace {

using testing_host::FakeBackend;
using testing_host::FakeLog;
using testing_host::FakeOptions;
using testing_host::TempDir;

// Has the signature of a context builder but always throws, so that the failure arises on the
// thread which runs it.
vornax::AppContext failing_builder() { throw std::runtime_error("boom"); }

// Each run gets its own runtime directory, so the guard never meets another test's copy.
struct IsolatedRuntime {
  TempDir dir;
  // dir is constructed before this body runs, so its path is ready. The final 1 replaces a value
  // already in the environment.
  IsolatedRuntime() { setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1); }
};

// Runs the real start-up on a fake backend. Pass a log to read the calls afterwards; otherwise
// they go to one nobody else holds.
void run_with(FakeOptions opt, std::shared_ptr<FakeLog> log = std::make_shared<FakeLog>()) {
  vornax::run_application_with(&vornax::run_context_builder,
                               [&] { return std::make_unique<FakeBackend>(log, opt); });
}

TEST(ExitPathsDeathTest, ContextThreadFailureWritesItsReportThenOneLine) {
  // This style runs the test program anew for the child instead of only forking, which matters
  // because the code under test starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so any additional output on standard error fails the
  // test.
  EXPECT_EXIT(vornax::build_context_on_thread(&failing_builder), testing::ExitedWithCode(101),
              "^thread 'create-context' failed: boom\nerror: the generated application context failed during its "
              "creation\n$");
}

TEST(ExitPathsDeathTest, ThreadThatCannotStartIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Asks for a stack of 2^60 bytes, which cannot be provided. The message says 8MiB all the same,
  // as its text does not follow the size passed in.
  EXPECT_EXIT(vornax::build_context_on_thread(&vornax::run_context_builder, std::size_t{1} << 60),
              testing::ExitedWithCode(101), "^fatal: unable to create thread with 8MiB stack: .+\n$");
}

TEST(ExitPathsDeathTest, RunFailureAndSetupFailureExit101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The runtime directory is made inside the statement, so it belongs to the child process that
  // uses it.
  EXPECT_EXIT(
      {
        IsolatedRuntime rt;
        run_with({.fail_window = true});
      },
      testing::ExitedWithCode(101), "^fatal: running the application failed: failed to create window main: .+\n$");
  EXPECT_EXIT(
      {
        IsolatedRuntime rt;
        run_with({.fail_tray = true});
      },
      testing::ExitedWithCode(101), "^error while running the setup hook: no tray\n$");
}

TEST(ExitPaths, NormalRunWritesNothingAndReturns) {
  IsolatedRuntime rt;
  auto log = std::make_shared<FakeLog>();
  testing::internal::CaptureStderr();
  run_with({}, log);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // watch_fd comes before init, so the listening socket is hooked up before the backend starts.
  // The fake does not log tray creation as a call, hence no entry for it.
  EXPECT_EQ(log->take(), (std::vector<std::string>{"watch_fd", "init", "create_window main", "run_loop"}));
}

TEST(ExitPaths, TheRunReleasesTheShellWhenTheLoopEnds) {
  IsolatedRuntime rt;
  // Weak, so that the test does not itself keep alive the object whose release it checks.
  std::weak_ptr<shell::Core> core;
  shell::Builder builder;
  builder.plugin(shell::make_single_instance_service(vornax::on_second_instance));
  builder.invoke_handler(vornax::route_app_command);
  builder.setup([&](shell::AppHandle& app) {
    core = shell::core_of(app).weak_from_this();
    return vornax::setup_application(app);
  });
  auto log = std::make_shared<FakeLog>();
  auto code = builder.run(vornax::build_app_context(), std::make_unique<FakeBackend>(log));
  ASSERT_TRUE(code.ok());
  EXPECT_EQ(code.value(), 0);
  EXPECT_TRUE(log->tray_built);
  // The tray kept in managed state and the handlers held by the backend must not keep it alive.
  EXPECT_TRUE(core.expired());
}

TEST(ExitPaths, SecondLaunchHandsOverAndEndsBeforeAnyWindow) {
  IsolatedRuntime rt;
  namespace si = shell::single_instance;
  // Holds the guard in this process under the same directory and identifier as the run below,
  // which therefore becomes the second launch.
  si::Guard first = si::Guard::acquire(rt.dir.path, "com.quillon.VORNAX08TVK");
  ASSERT_EQ(first.role(), si::Guard::Role::First);
  // The second launch occupies the test's own thread, so the first copy has to answer from
  // another. The poll waits at most ten seconds.
  auto served = std::async(std::launch::async, [&] {
    pollfd p{first.listen_fd(), POLLIN, 0};
    poll(&p, 1, 10000);
    return first.serve_one();
  });
  auto log = std::make_shared<FakeLog>();
  testing::internal::CaptureStderr();
  run_with({}, log);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Not even init was recorded: the second launch ended before it made any logged backend call.
  EXPECT_EQ(log->take(), std::vector<std::string>{});
  const auto launch = served.get();
  ASSERT_TRUE(launch);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(launch->cwd, cwd);
  ASSERT_FALSE(launch->args.empty());
  // The first argument is the program's own name, so this depends on the test binary being called
  // host_tests.
  EXPECT_NE(launch->args[0].find("host_tests"), std::string::npos);
}

}  // namespace
