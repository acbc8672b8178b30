/*
 * Translates between the text lines of a socket peer and the program's HID messages: one JSON
 * object per line, with report and descriptor bytes as hex. Incoming chunks go through LineBuffer,
 * which cuts them into whole lines, and parse_line turns each line into a Message or a reason for
 * refusing it. The *_line functions build the opposite direction, each giving one finished line.
 * Only LineBuffer keeps state between calls.
 */
#include "hid_socket_codec.h"

#include <utility>

namespace shell::hid::wire {
namespace {

std::optional<std::string> text(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The range is checked on 64 bits before narrowing, so 65536 is refused rather than wrapping to 0.
std::optional<std::uint16_t> id16(const Json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(v);
}

// Line breaks inside strings are escaped by dump, so the added one is the only one. Invalid UTF-8
// is replaced, where the default handler would throw.
std::string line(Json j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"; }

}  // namespace

std::optional<Message> parse_line(std::string_view raw, std::string* why) {
  auto fail = [&](std::string reason) -> std::optional<Message> {
    if (why) *why = std::move(reason);
    return std::nullopt;
  };
  // With exceptions off, broken JSON gives a discarded value, which the object check below
  // refuses.
  const Json j = Json::parse(raw, nullptr, false);
  if (!j.is_object()) return fail("not a JSON object");
  const auto type = text(j, "type");
  if (!type) return fail("no type");
  const auto id = text(j, "id");
  if (!id || id->empty()) return fail("no id");
  Message m;
  m.id = *id;
  if (*type == "attach") {
    m.type = Message::Type::Attach;
    const auto vendor = id16(j, "vendorId");
    const auto product = id16(j, "productId");
    const auto descriptor = text(j, "descriptor");
    const auto bytes = descriptor ? from_hex(*descriptor) : std::nullopt;
    if (!vendor || !product) return fail("attach without vendorId and productId of 0..65535");
    if (!bytes) return fail("attach without a hex descriptor");
    m.info.id = *id;
    m.info.vendor_id = *vendor;
    m.info.product_id = *product;
    m.info.product_name = text(j, "productName").value_or("");
    m.info.serial = text(j, "serial").value_or("");
    // Without a physical name the interface counts as a device of its own, under its id.
    m.info.physical = text(j, "physical").value_or(*id);
    m.info.descriptor = std::move(*bytes);
    return m;
  }
  if (*type == "detach") {
    m.type = Message::Type::Detach;
    return m;
  }
  if (*type == "open-result") {
    m.type = Message::Type::OpenResult;
    const auto error = text(j, "error");
    if (!error) return fail("open-result without an error text");
    m.error = *error;
    return m;
  }
  if (*type == "input" || *type == "feature") {
    m.type = *type == "input" ? Message::Type::Input : Message::Type::Feature;
    const auto data = text(j, "data");
    auto bytes = data ? from_hex(*data) : std::nullopt;
    if (!bytes) return fail(*type + " without hex data");
    // Only input must carry at least one byte; an empty feature passes this check.
    if (m.type == Message::Type::Input && bytes->empty()) return fail("input without data");
    m.data = std::move(*bytes);
    return m;
  }
  return fail("unknown type " + *type);
}

std::string open_line(const std::string& id) { return line({{"type", "open"}, {"id", id}}); }
std::string close_line(const std::string& id) { return line({{"type", "close"}, {"id", id}}); }
std::string output_line(const std::string& id, const Bytes& bytes) {
  return line({{"type", "output"}, {"id", id}, {"data", to_hex(bytes)}});
}
std::string set_feature_line(const std::string& id, const Bytes& bytes) {
  return line({{"type", "setFeature"}, {"id", id}, {"data", to_hex(bytes)}});
}
std::string get_feature_line(const std::string& id, std::uint8_t report_id) {
  return line({{"type", "getFeature"}, {"id", id}, {"reportId", report_id}});
}

// next() only moves start_ forward; the taken bytes are erased here, once per chunk instead of
// once per line.
void LineBuffer::append(std::string_view chunk) {
  // Lines already taken are dropped before the buffer grows.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(chunk);
}

// Gives nothing until a whole line is there, so call it repeatedly after each append. With a limit
// of 4, "abcdef" is dropped and skipping starts; after "gh\nok\n" arrives, the rest "gh" is
// skipped and "ok" returned.
std::optional<std::string> LineBuffer::next() {
  for (;;) {
    const auto nl = buffer_.find('\n', start_);
    if (skipping_) {
      if (nl == std::string::npos) {
        clear();
        skipping_ = true;
        return std::nullopt;
      }
      start_ = nl + 1;
      skipping_ = false;
      continue;
    }
    if (nl == std::string::npos) {
      // An unfinished line over the limit is dropped now, so a peer that sends no newline cannot
      // grow the buffer without end.
      if (buffer_.size() - start_ > limit_) {
        clear();
        skipping_ = true;
        overlong_ = true;
      }
      return std::nullopt;
    }
    // The end of this line is already known, so it is stepped over without skipping mode.
    if (nl - start_ > limit_) {
      start_ = nl + 1;
      overlong_ = true;
      continue;
    }
    std::string out = buffer_.substr(start_, nl - start_);
    start_ = nl + 1;
    // The limit was checked before this, so a '\r' counts towards it.
    if (!out.empty() && out.back() == '\r') out.pop_back();
    return out;
  }
}

}  // namespace shell::hid::wire
