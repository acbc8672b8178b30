// WebHID of the web view, platform-free part: the report-descriptor parser, chooser filters,
// the id byte of reports on the wire, byte strings as hex, and the device record the page sees.
// Nothing here touches a device or a toolkit; the sources (hidraw, the test socket) and the
// service that answers the page build on it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace shell::hid {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::json;

// The window whose page gets navigator.hid; calls from any other window are refused.
inline constexpr std::string_view kWindow = "main";
// Invoke commands of the page script start with this; the rest names the operation.
inline constexpr std::string_view kCommandPrefix = "webhid|";

enum class Direction { Input, Output, Feature };

// One collection as WebHID describes it: usages, kind, children and the report ids whose items
// lie directly in it, per direction.
struct Collection {
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  std::uint8_t type = 0;  // the Collection item's value: 0 physical, 1 application, 2 logical, ...
  std::vector<Collection> children;
  std::vector<std::uint8_t> input_ids, output_ids, feature_ids;
};

// What a report descriptor says about one interface.
struct Descriptor {
  std::vector<Collection> collections;  // top-level collections, in order
  // true when the device puts a report id before every report (a Report ID item is present);
  // then id 0 is never valid. Otherwise every report has id 0 and none goes on the wire.
  bool numbered = false;
  // Report length in bytes, without the id byte, per direction and report id.
  std::map<std::uint8_t, std::uint32_t> input_bytes, output_bytes, feature_bytes;

  const std::map<std::uint8_t, std::uint32_t>& sizes(Direction d) const;
};

struct ParseResult {
  std::optional<Descriptor> descriptor;
  std::string error;  // why the descriptor was refused; empty on success
};

// Parses a HID report descriptor. A truncated or malformed one (an item running past the end,
// unbalanced collections, report id 0, a pop without a push, reports with and without ids mixed,
// absurd sizes) is refused with a reason; the parser never reads past `bytes`.
ParseResult parse_descriptor(const Bytes& bytes);

// One requestDevice filter; every given member must match.
struct Filter {
  std::optional<std::uint16_t> vendor_id, product_id, usage_page, usage;
};

// Reads the page's filter list. The errors are the page's TypeError texts: a usage without a
// usage page, a product id without a vendor id, members out of range or of the wrong type.
std::optional<std::vector<Filter>> parse_filters(const Json& filters, std::string* error);

// True when the interface matches the filter: ids, and a top-level collection with the usages.
bool matches(const Filter& filter, std::uint16_t vendor_id, std::uint16_t product_id,
             const std::vector<Collection>& collections);
// True when the interface matches any filter; an empty list matches every interface.
bool matches_any(const std::vector<Filter>& filters, std::uint16_t vendor_id, std::uint16_t product_id,
                 const std::vector<Collection>& collections);

// The bytes as the device node takes them: the id byte (0 when the device numbers none), then
// the report's bytes. Refused before anything is written when the descriptor has no such report
// in that direction or the data is longer than the descriptor allows.
struct Framed {
  std::optional<Bytes> bytes;
  std::string error;
};
Framed frame_report(const Descriptor& descriptor, Direction direction, std::uint8_t report_id, const Bytes& data);

// An input report as the device node gives it, split into its id and its data: the first byte
// is the id when the device numbers its reports, else the id is 0 and every byte is data.
struct Split {
  std::uint8_t report_id = 0;
  Bytes data;
  bool ok = false;
};
Split split_input(const Descriptor& descriptor, const Bytes& raw);

// Lowercase hex without separators, and back (nothing for odd lengths or other characters).
std::string to_hex(const Bytes& bytes);
std::optional<Bytes> from_hex(std::string_view text);

// A collection tree as the page's HIDCollectionInfo objects.
Json collections_json(const std::vector<Collection>& collections);

// A standard DOMException for the page: {name, message}; the page script throws it as such.
Json dom_error(std::string_view name, std::string_view message);

}  // namespace shell::hid
