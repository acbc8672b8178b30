// Single-instance guard on Linux: an flock'ed lock file and a Unix socket, both in a per-user
// 0700 runtime directory, named from the application identifier. A later launch connects and
// sends the second-launch message (tag 1542, "cwd|arg0|...|argN" + NUL), preceded, when the
// desktop gave the launch a startup-notification or activation token, by a message of tag 1543
// carrying that token; the running copy answers 1 to every message and acts only on those two
// tags. A crashed copy leaves its lock released by the kernel, so its stale socket is replaced by
// the next first copy. A running copy that does not answer (stopped, hung, quitting) is waited for
// a bounded time; the later launch then either becomes the first copy, when the lock has come
// free, or gives up and says so.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::single_instance {

inline constexpr std::uint32_t kSecondLaunchTag = 1542;
inline constexpr std::uint32_t kActivationTokenTag = 1543;
inline constexpr std::uint32_t kReply = 1;
// Larger messages are answered and dropped unread.
inline constexpr std::uint32_t kMaxMessageBytes = 256 * 1024;
// How long a later launch tries to reach the running copy (or to take its place) in all.
inline constexpr std::chrono::milliseconds kHandOverBound{10000};
// How long the running copy gives one connection to deliver its messages, and how many it
// serves at once; a slow or silent client delays only itself.
inline constexpr std::chrono::milliseconds kConnectionDeadline{5000};
inline constexpr std::size_t kMaxConnections = 16;
// Tokens longer than this are not forwarded.
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct SecondLaunch {
  std::string cwd;
  std::vector<std::string> args;
  std::string activation_token;  // empty when the launch carried none
};

struct Message {
  std::uint32_t tag = 0;
  std::string body;
};

// "cwd|arg0|...|argN" followed by one NUL byte.
std::string encode_message(std::string_view cwd, const std::vector<std::string>& args);
// The text up to its first NUL, invalid UTF-8 replaced by U+FFFD, split at every "|".
SecondLaunch decode_message(std::string_view data);
// A message's wire form: tag and body length (32 bits each, this machine's byte order), the body.
std::string frame(const Message& message);

// Splits a connection's bytes, as they arrive in pieces of any size, into messages.
class MessageReader {
 public:
  // The messages completed by `bytes`. After an oversized header nothing more is read.
  std::vector<Message> feed(std::string_view bytes);
  // True once a header announced more than kMaxMessageBytes: answer it and close.
  bool oversized() const { return oversized_; }

 private:
  std::string pending_;
  bool oversized_ = false;
};

// The token the desktop gave this launch for raising a window: $XDG_ACTIVATION_TOKEN (Wayland),
// else $DESKTOP_STARTUP_ID (X11 startup notification); nothing when neither is set and usable.
std::optional<std::string> launch_activation_token();

// The directory for the lock and the socket: $XDG_RUNTIME_DIR when it is a directory of ours with
// mode 0700, else "<tmp>/<identifier>-<uid>", created 0700 and checked. Nothing when neither is safe.
std::optional<std::string> runtime_dir(std::string_view identifier);

// This process's working directory as UTF-8 (empty when unreadable or not valid UTF-8), and its
// arguments, the program path first.
std::string current_dir_utf8();
std::vector<std::string> process_args();

class Guard {
 public:
  enum class Role { First, Second, Alone };
  enum class HandOver { Delivered, BecameFirst, NoAnswer };

  // First: the lock is ours and the socket listens. Second: another copy holds the lock. Alone:
  // the guard cannot work here (no usable lock file or socket path).
  static Guard acquire(std::string_view dir, std::string_view identifier);

  Guard(Guard&& other) noexcept;
  Guard& operator=(Guard&& other) noexcept;
  Guard(const Guard&) = delete;
  ~Guard();

  Role role() const { return role_; }
  int listen_fd() const { return listen_fd_; }

  // Second copy: delivers `messages` to the running copy, each answered 1, retrying while it
  // cannot be reached, for at most `bound`. Becomes the first copy instead as soon as the lock is
  // free; NoAnswer when neither happened in time.
  HandOver hand_over(const std::vector<Message>& messages, std::chrono::milliseconds bound = kHandOverBound);
  // Second copy: sends one message and waits (at most 5 s) for the answer; true when answered 1.
  bool send(std::uint32_t tag, std::string_view body);
  // First copy, blocking: takes one waiting connection and reads it (at most kConnectionDeadline);
  // the launch it carries when the peer is our own user. Every message is answered 1.
  std::optional<SecondLaunch> serve_one();

 private:
  Guard() = default;
  bool try_become_first();
  void release();
  Role role_ = Role::Alone;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::string lock_path_;
  std::string socket_path_;
};

// The running copy's side, for the event loop: serves the guard's listening socket without ever
// blocking. Watch fd() for readability and call on_ready() each time; it accepts, reads what has
// arrived on each connection, answers complete messages, and drops connections past their
// deadline, from a foreign user, or beyond kMaxConnections.
class Listener {
 public:
  explicit Listener(int listen_fd);  // the socket stays the guard's
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return epoll_fd_; }
  std::vector<SecondLaunch> on_ready();
  std::size_t open_connections() const { return connections_.size(); }

 private:
  struct Connection {
    MessageReader reader;
    std::chrono::steady_clock::time_point deadline;
    std::string token;
  };
  void accept_waiting();
  // Reads what `fd` has; false when the connection is done with.
  bool serve(int fd, Connection& c, std::vector<SecondLaunch>& out);
  void close_connection(int fd);
  void expire_and_rearm();

  int listen_fd_;
  int epoll_fd_ = -1;
  int timer_fd_ = -1;
  std::map<int, Connection> connections_;
};

}  // namespace shell::single_instance
