#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <future>

#include "single_instance.h"
#include "temp_dir.h"

namespace {

namespace si = shell::single_instance;
using testing_host::TempDir;
using Role = si::Guard::Role;

constexpr const char* kId = "com.quillon.VORNAX08TVK";

TEST(SecondLaunchCodec, EncodesDirectoryArgumentsAndTheNul) {
  using namespace std::string_literals;
  EXPECT_EQ(si::encode_message("D", {"/opt/vornax08", "a", "b"}), "D|/opt/vornax08|a|b\0"s);
  EXPECT_EQ(si::encode_message("", {"/p"}), "|/p\0"s);
  EXPECT_EQ(si::encode_message("/home/u", {}), "/home/u\0"s);
}

TEST(SecondLaunchCodec, DecodesUpToTheNulSplittingAtEveryBar) {
  using namespace std::string_literals;
  struct Case {
    std::string data;
    std::string cwd;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"D|/p|a|b\0"s, "D", {"/p", "a", "b"}},
      {"D|/p|x|y\0"s, "D", {"/p", "x", "y"}},  // an argument "x|y" arrives as two
      {"D\0"s, "D", {}},
      {"\0"s, "", {}},
      {""s, "", {}},
      {"D|/p\0|ignored\0"s, "D", {"/p"}},
      {"D|/p|"s, "D", {"/p", ""}},
      {"D|\xff\0"s, "D", {"\xEF\xBF\xBD"}},
  };
  for (const auto& c : cases) {
    const auto got = si::decode_message(c.data);
    EXPECT_EQ(got.cwd, c.cwd);
    EXPECT_EQ(got.args, c.args);
  }
}

bool wait_readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) == 1;
}

TEST(SingleInstance, SecondLaunchReachesTheFirstAndIsAnswered) {
  TempDir dir;
  si::Guard first = si::Guard::acquire(dir.path, kId);
  ASSERT_EQ(first.role(), Role::First);
  struct stat st {};
  ASSERT_EQ(stat((dir.path + "/" + kId + "-siw").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  auto launch = [&](std::uint32_t tag, std::string body) {
    return std::async(std::launch::async, [&dir, tag, body] {
      si::Guard second = si::Guard::acquire(dir.path, kId);
      return second.role() == Role::Second && second.send(tag, body);
    });
  };
  auto answered = launch(si::kSecondLaunchTag, si::encode_message("/work/dir", {"/opt/vx", "a", "b"}));
  ASSERT_TRUE(wait_readable(first.listen_fd(), 5000));
  const auto got = first.serve_one();
  EXPECT_TRUE(answered.get());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->cwd, "/work/dir");
  EXPECT_EQ(got->args, (std::vector<std::string>{"/opt/vx", "a", "b"}));

  // Any other tag is answered 1 and ignored.
  auto other = launch(7, "D|x");
  ASSERT_TRUE(wait_readable(first.listen_fd(), 5000));
  EXPECT_FALSE(first.serve_one());
  EXPECT_TRUE(other.get());
}

TEST(SingleInstance, OversizedMessagesAreAnsweredUnread) {
  TempDir dir;
  si::Guard first = si::Guard::acquire(dir.path, kId);
  ASSERT_EQ(first.role(), Role::First);
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, (dir.path + "/" + kId + "-siw").c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::uint32_t header[2] = {si::kSecondLaunchTag, si::kMaxMessageBytes + 1};
  ASSERT_EQ(write(fd, header, sizeof header), static_cast<ssize_t>(sizeof header));
  ASSERT_TRUE(wait_readable(first.listen_fd(), 5000));
  EXPECT_FALSE(first.serve_one());
  std::uint32_t reply = 0;
  EXPECT_EQ(read(fd, &reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
  EXPECT_EQ(reply, si::kReply);
  close(fd);
}

TEST(SingleInstance, AKilledFirstCopyDoesNotBlockTheNextLaunch) {
  TempDir dir;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    si::Guard g = si::Guard::acquire(dir.path, kId);
    const char ok = g.role() == Role::First ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  // The stale socket is still there, but the lock went with the process.
  si::Guard next = si::Guard::acquire(dir.path, kId);
  EXPECT_EQ(next.role(), Role::First);
}

TEST(SingleInstance, AReleasedFirstCopyMakesTheNextLaunchFirst) {
  TempDir dir;
  { si::Guard first = si::Guard::acquire(dir.path, kId); ASSERT_EQ(first.role(), Role::First); }
  si::Guard again = si::Guard::acquire(dir.path, kId);
  EXPECT_EQ(again.role(), Role::First);
}

TEST(SingleInstance, RuntimeDirIsPrivateToTheUser) {
  TempDir dir;
  const std::string shared = dir.path + "/shared";
  const std::string priv = dir.path + "/private";
  mkdir(shared.c_str(), 0777);
  chmod(shared.c_str(), 0777);
  mkdir(priv.c_str(), 0700);
  const char* old_xdg = getenv("XDG_RUNTIME_DIR");
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const char* old_tmp = getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";

  setenv("XDG_RUNTIME_DIR", priv.c_str(), 1);
  EXPECT_EQ(si::runtime_dir(kId), priv);

  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  setenv("TMPDIR", shared.c_str(), 1);
  const auto fallback = si::runtime_dir(kId);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(*fallback, shared + "/" + kId + "-" + std::to_string(getuid()));
  struct stat st {};
  ASSERT_EQ(lstat(fallback->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A fallback directory someone else made readable is not used.
  chmod(fallback->c_str(), 0755);
  EXPECT_FALSE(si::runtime_dir(kId));

  if (old_xdg) setenv("XDG_RUNTIME_DIR", saved_xdg.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
