// WebHID of the web view, platform-free part: the report-descriptor parser, chooser filters,
// the id byte of reports on the wire, byte strings as hex, and the device record the page sees.
// Nothing here touches a device or a toolkit; the sources (hidraw, the test socket) and the
// service that answers the page build on it.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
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

// The largest report descriptor HID allows (and the kernel takes); a larger one is refused unread.
inline constexpr std::size_t kMaxDescriptorBytes = 4096;

// One Input, Output or Feature item of a report descriptor, with the state it was declared in.
struct ReportItem {
  Direction direction = Direction::Input;
  std::uint8_t report_id = 0;
  // The main item's data: bit 0 constant, 1 variable, 2 relative, 3 wrap, 4 non-linear,
  // 5 no preferred state, 6 null state, 7 volatile, 8 buffered bytes.
  std::uint16_t flags = 0;
  // Usages as extended usages (usage page << 16 | usage id). A range gives its bounds instead of
  // a list.
  bool is_range = false;
  std::vector<std::uint32_t> usages;
  std::uint32_t usage_minimum = 0, usage_maximum = 0;
  std::uint32_t report_size = 0, report_count = 0;
  std::uint32_t unit = 0;  // the Unit item as given: system and six exponents, a nibble each
  std::uint32_t unit_exponent = 0;
  std::int32_t logical_minimum = 0, logical_maximum = 0, physical_minimum = 0, physical_maximum = 0;
};

// One collection as WebHID describes it: usages, kind, children, and the reports with an item
// anywhere inside it (nested collections included), per direction, in the order their first item
// comes.
struct Collection {
  std::uint16_t usage_page = 0;
  std::uint16_t usage = 0;
  std::uint8_t type = 0;  // the Collection item's value: 0 physical, 1 application, 2 logical, ...
  std::vector<Collection> children;
  std::vector<std::uint8_t> input_ids, output_ids, feature_ids;
  // Its items, nested ones included: Descriptor::items[items_begin, items_end).
  std::size_t items_begin = 0, items_end = 0;
};

// What a report descriptor says about one interface.
struct Descriptor {
  std::vector<Collection> collections;  // top-level collections, in order
  // Every Input, Output and Feature item inside a collection, in descriptor order.
  std::vector<ReportItem> items;
  // true when the device puts a report id before every report (a Report ID item is present).
  // Items before the first Report ID then make report 0, which goes on the wire with id byte 0.
  // Otherwise every report has id 0 and no id byte goes on the wire.
  bool numbered = false;
  // Report length in bytes, without the id byte, per direction and report id.
  std::map<std::uint8_t, std::uint32_t> input_bytes, output_bytes, feature_bytes;

  const std::map<std::uint8_t, std::uint32_t>& sizes(Direction d) const;
  // The longest report of a direction in bytes, without the id byte; 0 when there is none.
  std::uint32_t largest(Direction d) const;
};

struct ParseResult {
  std::optional<Descriptor> descriptor;
  std::string error;  // why the descriptor was refused; empty on success
  // One line on what was skipped (zero bytes, reserved or unknown items), or empty.
  std::string notice;
};

// Parses a HID report descriptor as the Linux kernel reads it: zero bytes, reserved item types
// and unknown main items are skipped (and named in `notice`), long items skipped, items before
// the first Report ID belong to report 0. A truncated or malformed one (an item running past the
// end, unbalanced collections, report id 0, a pop without a push, absurd sizes, more than
// kMaxDescriptorBytes, no top-level collection) is refused with a reason; the parser never
// reads past `bytes`.
ParseResult parse_descriptor(const Bytes& bytes);

// The reports a page may not use: the standard's blocklist (reports of FIDO collections, one
// vendor's output report) and the collections browsers always protect (keyboards, pointers and
// mice, system controls), as Chromium applies them. Per direction (Input, Output, Feature) and id.
struct Protection {
  // Input reports not delivered; output and feature reports refused.
  std::array<std::bitset<256>, 3> blocked;
  // Those of the blocklist: also left out of the page's collections.
  std::array<std::bitset<256>, 3> hidden;
  // The interface has a FIDO top-level collection: the chooser does not offer it.
  bool fido = false;

  bool is_blocked(Direction d, std::uint8_t report_id) const { return blocked[static_cast<int>(d)][report_id]; }
};
Protection protection(const Descriptor& descriptor, std::uint16_t vendor_id, std::uint16_t product_id);

// One requestDevice filter (the standard's HIDDeviceFilter); every given member must match. The
// vendor id is an unsigned long there: one above 0xFFFF matches no device.
struct Filter {
  std::optional<std::uint32_t> vendor_id;
  std::optional<std::uint16_t> product_id, usage_page, usage;
};

// Reads one list of the page's filters (`name`: "filters" or "exclusionFilters", for the texts).
// Refused with the page's TypeError text: an empty filter, a product id without a vendor id, a
// usage without a usage page, members out of range or of the wrong type.
std::optional<std::vector<Filter>> parse_filters(const Json& filters, std::string* error, std::string_view name = "filters");

// The standard's match: the filter's ids, and a top-level collection with its usages.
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

// The top-level collections as the page's HIDCollectionInfo objects, without the hidden reports
// (a top-level collection left with no report goes too). Each report lists its items as indices
// into the "itemTable" of its top-level collection, the HIDReportItem records, so an item inside
// nested collections is sent once; the page script builds the standard's objects from them.
Json collections_json(const Descriptor& descriptor, const Protection& protection);

// A standard DOMException for the page: {name, message}; the page script throws it as such.
Json dom_error(std::string_view name, std::string_view message);

}  // namespace shell::hid
