/*
 * Tests how a second start of the program hands its arguments to the copy already running.
 * Guard::acquire takes a directory and an id and says whether the caller is First or Second; the
 * first listens on a Unix socket there, and the second connects, sends framed messages and waits
 * for a reply. The first serves them either one at a time with serve_one or through Listener,
 * which a loop drives with on_ready. Because a sending guard waits for its reply, it runs on
 * another thread wherever the test itself has to answer it.
 */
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
  // The s suffix keeps the trailing NUL, which a plain C string comparison would lose. An empty
  // directory still leaves its bar, and no arguments means no bar.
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
  // Bars are not escaped, so the receiver cannot tell a bar inside an argument from a separator.
  // Bytes after the first NUL are ignored, a missing NUL is accepted, a trailing bar yields one
  // empty argument, and a byte that is not UTF-8 becomes U+FFFD (EF BF BD).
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

// A first copy in a child process that holds the lock and a socket it never serves, as a stopped
// copy does; its pid once it holds them, or -1.
pid_t first_copy_in_child(const std::string& dir) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    // Acquired after the fork, so the lock and socket belong to the child and the lock goes when
    // it is killed. The parent learns the outcome through one byte on the pipe: y for First, n
    // otherwise.
    si::Guard g = si::Guard::acquire(dir, kId);
    const char ok = g.role() == Role::First ? 'y' : 'n';
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  const bool first = read(ready[0], &ok, 1) == 1 && ok == 'y';
  close(ready[0]);
  close(ready[1]);
  if (!first && child > 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  return first ? child : -1;
}

TEST(SingleInstance, SecondLaunchReachesTheFirstAndIsAnswered) {
  TempDir dir;
  si::Guard first = si::Guard::acquire(dir.path, kId);
  ASSERT_EQ(first.role(), Role::First);
  struct stat st {};
  ASSERT_EQ(stat((dir.path + "/" + kId + "-siw").c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  auto launch = [&](std::uint32_t tag, std::string body) {
    // tag and body are copied because launch may return before the new thread has read them; dir
    // outlives the futures. A second guard in the same process still gets Second.
    return std::async(std::launch::async, [&dir, tag, body] {
      si::Guard second = si::Guard::acquire(dir.path, kId);
      return second.role() == Role::Second && second.send(tag, body);
    });
  };
  auto answered = launch(si::kSecondLaunchTag, si::encode_message("/work/dir", {"/opt/vx", "a", "b"}));
  ASSERT_TRUE(wait_readable(first.listen_fd(), 5000));
  const auto got = first.serve_one();
  // Comes after serve_one, because the sender waits for the reply that serve_one writes.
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
  // Just the 8-byte header is sent, tag and then length. The reply must come from the length
  // alone, as reading the body would wait for bytes that never arrive.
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
  const pid_t child = first_copy_in_child(dir.path);
  ASSERT_GT(child, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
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
  // Copied now because setenv may invalidate the pointer from getenv; the pointer itself is later
  // tested just for null, to tell unset from empty.
  const std::string saved_xdg = old_xdg ? old_xdg : "";
  const char* old_tmp = getenv("TMPDIR");
  const std::string saved_tmp = old_tmp ? old_tmp : "";

  setenv("XDG_RUNTIME_DIR", priv.c_str(), 1);
  EXPECT_EQ(si::runtime_dir(kId), priv);

  setenv("XDG_RUNTIME_DIR", shared.c_str(), 1);
  setenv("TMPDIR", shared.c_str(), 1);
  // With XDG_RUNTIME_DIR open to others, the result is a directory under TMPDIR named after the id
  // and the user, made with mode 0700.
  const auto fallback = si::runtime_dir(kId);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(*fallback, shared + "/" + kId + "-" + std::to_string(getuid()));
  struct stat st {};
  ASSERT_EQ(lstat(fallback->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A fallback directory someone else made readable is not used.
  chmod(fallback->c_str(), 0755);
  EXPECT_FALSE(si::runtime_dir(kId));

  // The environment is shared by the whole process, and TempDir takes its parent from TMPDIR: left
  // set, later tests would look in a directory that has been removed.
  if (old_xdg) setenv("XDG_RUNTIME_DIR", saved_xdg.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
  if (old_tmp) setenv("TMPDIR", saved_tmp.c_str(), 1); else unsetenv("TMPDIR");
}

TEST(SecondLaunchReader, SplitsMessagesWhateverPiecesTheBytesArriveIn) {
  using namespace std::string_literals;
  const std::string stream = si::frame({si::kActivationTokenTag, "tok_TIME7"}) +
                             si::frame({si::kSecondLaunchTag, "D|/p|a\0"s}) + si::frame({7, ""});
  // The header is 8 bytes, so the first message takes 8 + 9 = 17. Pieces of 13 cut it after five
  // body bytes, and the next piece then holds its last four bytes, the second header and one byte
  // of the second body. substr shortens the last piece.
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{13}, stream.size()}) {
    si::MessageReader reader;
    std::vector<si::Message> got;
    for (std::size_t i = 0; i < stream.size(); i += piece)
      for (auto& m : reader.feed(std::string_view(stream).substr(i, piece))) got.push_back(std::move(m));
    ASSERT_EQ(got.size(), 3u) << piece;
    EXPECT_EQ(got[0].tag, si::kActivationTokenTag);
    EXPECT_EQ(got[0].body, "tok_TIME7");
    EXPECT_EQ(got[1].body, "D|/p|a\0"s);
    EXPECT_EQ(got[2].tag, 7u);
    EXPECT_FALSE(reader.oversized());
  }
  si::MessageReader big;
  const std::uint32_t header[2] = {si::kSecondLaunchTag, si::kMaxMessageBytes + 1};
  // The header alone marks the reader as oversized, and from then on it yields nothing, even for a
  // well-formed message.
  EXPECT_TRUE(big.feed(std::string_view(reinterpret_cast<const char*>(header), sizeof header)).empty());
  EXPECT_TRUE(big.oversized());
  EXPECT_TRUE(big.feed(si::frame({si::kSecondLaunchTag, "x"})).empty());
}

// connect succeeds as soon as the listening socket queues the client, before anyone accepts it, so
// one thread can play both sides.
int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  return connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 ? fd : -1;
}

// Drives the listener as the event loop does: on_ready whenever its fd is readable, until `done`.
template <class Done>
std::vector<si::SecondLaunch> run_listener(si::Listener& l, Done done, int ms = 10000) {
  std::vector<si::SecondLaunch> all;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Ends at the deadline as well, so callers must check what came back. The 100 ms poll lets done
  // and the deadline be looked at again when nothing arrives.
  while (!done(all) && std::chrono::steady_clock::now() < end) {
    if (!wait_readable(l.fd(), 100)) continue;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& launch : l.on_ready()) all.push_back(std::move(launch));
    // Never blocks: one call returns at once whatever the clients do.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  }
  return all;
}

TEST(SecondLaunchListener, SlowAndSilentClientsDelayOnlyThemselves) {
  TempDir dir;
  si::Guard first = si::Guard::acquire(dir.path, kId);
  ASSERT_EQ(first.role(), Role::First);
  si::Listener listener(first.listen_fd());
  const std::string socket_path = dir.path + "/" + kId + "-siw";
  // Two silent clients and one that sends half a message, then a proper launch with a token.
  std::vector<int> idle{connect_to(socket_path), connect_to(socket_path), connect_to(socket_path)};
  const std::string launch = si::frame({si::kSecondLaunchTag, si::encode_message("/w", {"/p", "x"})});
  ASSERT_EQ(write(idle[2], launch.data(), 5), 5);
  auto sent = std::async(std::launch::async, [&] {
    si::Guard second = si::Guard::acquire(dir.path, kId);
    // The token goes first and is attached to the launch that follows on the same connection.
    return second.hand_over({{si::kActivationTokenTag, "desk_TIME99"}, {si::kSecondLaunchTag, si::encode_message("/w", {"/p", "a"})}});
  });
  const auto got = run_listener(listener, [](const auto& all) { return !all.empty(); });
  EXPECT_EQ(sent.get(), si::Guard::HandOver::Delivered);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].cwd, "/w");
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"/p", "a"}));
  EXPECT_EQ(got[0].activation_token, "desk_TIME99");
  EXPECT_GE(listener.open_connections(), 3u);  // the idle ones are still held

  // The half message completes later, byte by byte: it is served then, without its own token.
  for (std::size_t i = 5; i < launch.size(); ++i) ASSERT_EQ(write(idle[2], launch.data() + i, 1), 1);
  const auto late = run_listener(listener, [](const auto& all) { return !all.empty(); });
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].args, (std::vector<std::string>{"/p", "x"}));
  // A token belongs to its connection: the other client's desk_TIME99 must not end up in this
  // launch.
  EXPECT_EQ(late[0].activation_token, "");
  // Silent ones are dropped at their deadline.
  run_listener(listener, [&](const auto&) { return listener.open_connections() == 0; },
               static_cast<int>(si::kConnectionDeadline.count()) + 5000);
  // The idle clients send nothing and on_ready runs only when the fd is readable, so the listener
  // has to make its fd readable when a deadline passes.
  EXPECT_EQ(listener.open_connections(), 0u);
  char byte;
  EXPECT_EQ(read(idle[0], &byte, 1), 0);  // closed by the running copy
  for (int fd : idle) close(fd);
}

TEST(SecondLaunchListener, ServesManyClientsAtOnceAndTurnsAwayTheRest) {
  TempDir dir;
  si::Guard first = si::Guard::acquire(dir.path, kId);
  si::Listener listener(first.listen_fd());
  const std::string socket_path = dir.path + "/" + kId + "-siw";
  std::vector<int> fds;
  for (std::size_t i = 0; i < si::kMaxConnections + 4; ++i) {
    fds.push_back(connect_to(socket_path));
    ASSERT_TRUE(wait_readable(listener.fd(), 5000));
    // Served after each connect, so a client beyond kMaxConnections is accepted and closed in its
    // own round.
    EXPECT_TRUE(listener.on_ready().empty());
  }
  EXPECT_EQ(listener.open_connections(), si::kMaxConnections);
  // Every held client may still deliver, all in one go.
  const std::string launch = si::frame({si::kSecondLaunchTag, si::encode_message("/w", {"/p"})});
  std::size_t held = 0;
  for (int fd : fds) {
    char byte;
    // 0 is end of file, a connection closed by the listener; a held one gives -1 at once because
    // of MSG_DONTWAIT.
    if (recv(fd, &byte, 1, MSG_DONTWAIT) == 0) continue;  // turned away
    ++held;
    ASSERT_EQ(write(fd, launch.data(), launch.size()), static_cast<ssize_t>(launch.size()));
  }
  EXPECT_EQ(held, si::kMaxConnections);
  const auto got = run_listener(listener, [&](const auto& all) { return all.size() == held; });
  EXPECT_EQ(got.size(), held);
  for (int fd : fds) close(fd);
}

TEST(SecondLaunchHandOver, AStoppedCopyGivesNoAnswerWithinTheBound) {
  TempDir dir;
  const pid_t child = first_copy_in_child(dir.path);
  ASSERT_GT(child, 0);
  si::Guard second = si::Guard::acquire(dir.path, kId);
  ASSERT_EQ(second.role(), Role::Second);
  const auto t0 = std::chrono::steady_clock::now();
  // The child holds the socket but never serves it, so the wait runs to its bound. The lower limit
  // of 700 ms shows that it did wait, with some slack.
  EXPECT_EQ(second.hand_over({{si::kSecondLaunchTag, si::encode_message("/w", {"/p"})}}, std::chrono::milliseconds(800)),
            si::Guard::HandOver::NoAnswer);
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(700));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(second.role(), Role::Second);

  // The copy goes while a launch waits: the launch becomes the first copy.
  auto waiting = std::async(std::launch::async, [&] {
    return second.hand_over({{si::kSecondLaunchTag, si::encode_message("/w", {"/p"})}}, std::chrono::seconds(20));
  });
  // Whether the kill lands before or during the wait, the lock becomes free well within the 20
  // seconds and the waiting guard takes it over.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(waiting.get(), si::Guard::HandOver::BecameFirst);
  // Read after get(), which orders this after the other thread's changes to second.
  EXPECT_EQ(second.role(), Role::First);
  EXPECT_GE(second.listen_fd(), 0);
}

TEST(SecondLaunchHandOver, ForwardsTheDesktopsTokenForRaisingTheWindow) {
  const char* old_xdg = getenv("XDG_ACTIVATION_TOKEN");
  const char* old_id = getenv("DESKTOP_STARTUP_ID");
  const std::string saved_xdg = old_xdg ? old_xdg : "", saved_id = old_id ? old_id : "";
  unsetenv("XDG_ACTIVATION_TOKEN");
  unsetenv("DESKTOP_STARTUP_ID");
  EXPECT_FALSE(si::launch_activation_token());
  setenv("DESKTOP_STARTUP_ID", "x11_TIME5", 1);
  EXPECT_EQ(si::launch_activation_token(), "x11_TIME5");
  setenv("XDG_ACTIVATION_TOKEN", "wayland-token", 1);
  EXPECT_EQ(si::launch_activation_token(), "wayland-token");
  // A token one byte over kMaxTokenBytes is passed over like an unset variable, so
  // DESKTOP_STARTUP_ID is used although the other would come first.
  setenv("XDG_ACTIVATION_TOKEN", std::string(si::kMaxTokenBytes + 1, 't').c_str(), 1);
  EXPECT_EQ(si::launch_activation_token(), "x11_TIME5");
  if (old_xdg) setenv("XDG_ACTIVATION_TOKEN", saved_xdg.c_str(), 1); else unsetenv("XDG_ACTIVATION_TOKEN");
  if (old_id) setenv("DESKTOP_STARTUP_ID", saved_id.c_str(), 1); else unsetenv("DESKTOP_STARTUP_ID");
}

}  // namespace
