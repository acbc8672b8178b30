// The line protocol of the probe build's test socket: one JSON object per line, byte strings as
// lowercase hex. The device side announces interfaces and answers; the host opens, closes and
// writes. Only the probe build speaks it (never the product); the tests drive a virtual mouse
// through it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "hid_source.h"

namespace shell::hid::wire {

struct Message {
  enum class Type { Attach, Detach, OpenResult, Input, Feature } type = Type::Detach;
  std::string id;
  InterfaceInfo info;  // Attach
  std::string error;   // OpenResult: empty on success, else an errno name
  Bytes data;          // Input (as a read gives it), Feature (id byte first; empty: failed)
};

// One line from the device side, without its "\n". Nothing, and the reason in `why`, for a
// malformed line or an unknown type.
std::optional<Message> parse_line(std::string_view line, std::string* why);

// Lines to the device side, each ending in "\n".
std::string open_line(const std::string& id);
std::string close_line(const std::string& id);
std::string output_line(const std::string& id, const Bytes& bytes);
std::string set_feature_line(const std::string& id, const Bytes& bytes);
std::string get_feature_line(const std::string& id, std::uint8_t report_id);

// Cuts a byte stream into lines. A line longer than `limit` is dropped whole (reported once by
// next() as an empty optional with `overlong` set).
class LineBuffer {
 public:
  explicit LineBuffer(std::size_t limit = 1 << 20) : limit_(limit) {}
  void append(std::string_view chunk);
  // The next complete line, without its "\n".
  std::optional<std::string> next();
  // Set when a line was dropped for its length since the last call; cleared by reading it.
  bool take_overlong() { return std::exchange(overlong_, false); }
  void clear() {
    buffer_.clear();
    start_ = 0;
    skipping_ = false;
  }

 private:
  std::size_t limit_;
  std::string buffer_;
  std::size_t start_ = 0;  // where the first line not yet taken begins
  bool skipping_ = false;  // inside an overlong line: drop up to its end
  bool overlong_ = false;
};

}  // namespace shell::hid::wire
