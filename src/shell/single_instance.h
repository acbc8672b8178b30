// Single-instance guard on Linux: an flock'ed lock file and a Unix socket, both in a per-user
// 0700 runtime directory, named from the application identifier. A later launch connects and
// sends the second-launch message (tag 1542, "cwd|arg0|...|argN" + NUL); the running copy answers
// 1 to every message and acts only on tag 1542. A crashed copy leaves its lock released by the
// kernel, so its stale socket is replaced by the next first copy.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell::single_instance {

inline constexpr std::uint32_t kSecondLaunchTag = 1542;
inline constexpr std::uint32_t kReply = 1;
// Larger messages are answered and dropped unread.
inline constexpr std::uint32_t kMaxMessageBytes = 256 * 1024;

struct SecondLaunch {
  std::string cwd;
  std::vector<std::string> args;
};

// "cwd|arg0|...|argN" followed by one NUL byte.
std::string encode_message(std::string_view cwd, const std::vector<std::string>& args);
// The text up to its first NUL, invalid UTF-8 replaced by U+FFFD, split at every "|".
SecondLaunch decode_message(std::string_view data);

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

  // Takes the lock in `dir` as the first copy, or connects to the running copy. Alone when the
  // guard cannot work (no safe directory, or the running copy did not answer in time).
  static Guard acquire(std::string_view dir, std::string_view identifier);

  Guard(Guard&& other) noexcept;
  Guard& operator=(Guard&& other) noexcept;
  Guard(const Guard&) = delete;
  ~Guard();

  Role role() const { return role_; }
  int listen_fd() const { return listen_fd_; }

  // Second copy: sends one message and waits for the answer; true when answered 1.
  bool send(std::uint32_t tag, std::string_view body);
  // First copy: takes one waiting connection; the launch it carries when the peer is our own user
  // and the tag is 1542. Every readable message is answered 1.
  std::optional<SecondLaunch> serve_one();

 private:
  Guard() = default;
  void release();
  Role role_ = Role::Alone;
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int peer_fd_ = -1;
  std::string socket_path_;
};

}  // namespace shell::single_instance
