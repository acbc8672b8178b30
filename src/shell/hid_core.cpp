/*
 * Turns a HID report descriptor into collections, items and report sizes, and works out how much
 * of it a page may see. parse_descriptor builds the Descriptor, protection derives the hidden and
 * blocked report ids from it, and collections_json writes out what is not hidden. Collections
 * refer to their items by index into the Descriptor, so the Protection and the Descriptor given to
 * collections_json have to belong together. parse_filters and matches_any select devices, while
 * frame_report and split_input add and remove the report id around a payload. No function here
 * talks to a device or keeps state between calls.
 */
#include "hid_core.h"

#include <algorithm>
#include <limits>

namespace shell::hid {
namespace {

// The kernel's largest report buffer; a descriptor announcing more is not believed.
constexpr std::uint32_t kMaxReportBytes = 16384;
// Also bounds the recursion of collection_json, which goes one call deeper for each nested
// collection.
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxPushes = 32;

// The two type bits of an item's prefix. The remaining value, 3, is reserved, and parse_descriptor
// skips such items with a notice.
enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags.
constexpr std::uint8_t kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC;
// Global item tags.
constexpr std::uint8_t kUsagePage = 0x0, kLogicalMinimum = 0x1, kLogicalMaximum = 0x2, kPhysicalMinimum = 0x3,
                       kPhysicalMaximum = 0x4, kUnitExponent = 0x5, kUnit = 0x6, kReportSize = 0x7, kReportId = 0x8,
                       kReportCount = 0x9, kPush = 0xA, kPop = 0xB;
// Local item tags.
constexpr std::uint8_t kUsage = 0x0, kUsageMinimum = 0x1, kUsageMaximum = 0x2;

// The state that global items set. It stays in force from one main item to the next, unlike the
// usages, which are cleared after each. Push saves all of it, report id included, and Pop brings
// it back.
struct Globals {
  std::uint32_t usage_page = 0;
  std::int32_t logical_minimum = 0, logical_maximum = 0, physical_minimum = 0, physical_maximum = 0;
  std::uint32_t unit_exponent = 0, unit = 0;
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
  std::uint32_t report_id = 0;
};

// A Usage, Usage Minimum or Usage Maximum item as given, completed with the usage page in force
// when it came.
struct LocalUsage {
  // Tells a single usage from the ends of a range. All three kinds share one list because
  // complete_usages depends on the order in which they came.
  std::uint8_t tag = kUsage;
  std::uint32_t usage = 0;  // extended: page << 16 | id
  bool extended = false;    // a four-byte item that names its own page
};

// Page 0x01 and usage 0x30 give 0x00010030. The mask keeps a wide value from spilling into the
// page.
std::uint32_t with_page(std::uint32_t page, std::uint32_t value) { return (page << 16) | (value & 0xFFFF); }

// The item's data as a signed number of its own width.
std::int32_t signed_value(std::uint32_t value, std::size_t size) {
  // The width decides the sign: 0xFF is -1 as one byte but 255 as two. An item without data gives
  // 0.
  if (size == 1) return static_cast<std::int8_t>(value);
  if (size == 2) return static_cast<std::int16_t>(value);
  return static_cast<std::int32_t>(value);
}

// Keeps the ids unique, in the order of their first item.
void add_id(std::vector<std::uint8_t>& ids, std::uint8_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

std::vector<std::uint8_t>& ids_of(Collection& c, Direction d) {
  return d == Direction::Input ? c.input_ids : d == Direction::Output ? c.output_ids : c.feature_ids;
}

// A refused descriptor yields no partial result, just the reason.
ParseResult refuse(std::string why) { return {std::nullopt, std::move(why), ""}; }

std::string hex_byte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
}

// Items the kernel logs and skips: the first is named, the rest counted.
struct Skipped {
  std::size_t count = 0;
  std::string first;
  void add(std::string what) {
    // The counter is tested before it goes up, so the text of the first item alone is kept.
    if (count++ == 0) first = std::move(what);
  }
  std::string notice() const {
    if (count == 0) return "";
    if (count == 1) return "skipped " + first;
    return "skipped " + std::to_string(count) + " reserved or unknown items, the first " + first;
  }
};

// The usages of a main item: those given with a short item take the usage page in force at the
// main item when a Usage Page came after them (as the kernel completes them), back to the last
// one that already has it.
void complete_usages(std::vector<LocalUsage>& usages, std::uint32_t page) {
  for (auto it = usages.rbegin(); it != usages.rend(); ++it) {
    // A usage that named its own page keeps it and does not stop the walk.
    if (it->extended) continue;
    // With a usage given under page 1, another under page 9 and the main item also under page 9,
    // the walk stops at the second, and the first keeps page 1. Had the page 9 item come after
    // both usages, both would become page 9.
    if ((it->usage >> 16) == page) break;
    it->usage = with_page(page, it->usage);
  }
}

// Takes the usages by value, as they are completed in place before they are sorted into single
// usages and range ends.
ReportItem make_item(Direction direction, std::uint32_t data, const Globals& g, std::vector<LocalUsage> usages) {
  ReportItem item;
  item.direction = direction;
  // The cast loses nothing, as parse_descriptor refuses report ids above 255.
  item.report_id = static_cast<std::uint8_t>(g.report_id);
  // Keeps bits 0 to 8, the ones item_json reads.
  item.flags = static_cast<std::uint16_t>(data & 0x1FF);
  complete_usages(usages, g.usage_page);
  std::optional<std::uint32_t> minimum, maximum;
  for (const auto& u : usages) {
    if (u.tag == kUsage) item.usages.push_back(u.usage);
    if (u.tag == kUsageMinimum) minimum = u.usage;
    if (u.tag == kUsageMaximum) maximum = u.usage;
  }
  // A range stands for the item's usages unless Usage items name them one by one.
  if ((minimum || maximum) && item.usages.empty()) {
    item.is_range = true;
    // A range with one end missing is still filled in: no minimum means id 0 of the current page,
    // and no maximum means a range of the single minimum.
    item.usage_minimum = minimum.value_or(with_page(g.usage_page, 0));
    item.usage_maximum = maximum.value_or(item.usage_minimum);
  }
  item.report_size = g.report_size;
  item.report_count = g.report_count;
  item.unit = g.unit;
  item.unit_exponent = g.unit_exponent;
  item.logical_minimum = g.logical_minimum;
  item.logical_maximum = g.logical_maximum;
  item.physical_minimum = g.physical_minimum;
  item.physical_maximum = g.physical_maximum;
  return item;
}

}  // namespace

const std::map<std::uint8_t, std::uint32_t>& Descriptor::sizes(Direction d) const {
  switch (d) {
    case Direction::Input: return input_bytes;
    case Direction::Output: return output_bytes;
    case Direction::Feature: break;
  }
  return feature_bytes;
}

// Gives 0 when there is no report in that direction. The sizes leave out the report id byte, so a
// buffer for a framed report needs one byte more.
std::uint32_t Descriptor::largest(Direction d) const {
  std::uint32_t most = 0;
  for (const auto& [id, bytes] : sizes(d)) most = std::max(most, bytes);
  return most;
}

// Walks the items in one pass: global items change the state, local items collect usages, and main
// items use both. Broken structure or an excessive size refuses the whole descriptor, while
// reserved items are skipped and mentioned in the notice.
ParseResult parse_descriptor(const Bytes& bytes) {
  if (bytes.empty()) return refuse("empty report descriptor");
  if (bytes.size() > kMaxDescriptorBytes)
    return refuse("report descriptor of " + std::to_string(bytes.size()) + " bytes, more than the " +
                  std::to_string(kMaxDescriptorBytes) + " HID allows");
  Descriptor out;
  Globals g;
  std::vector<Globals> pushed;
  std::vector<Collection> open;  // innermost last
  std::vector<LocalUsage> usages;
  // Totals in bits per direction and report id. They are turned into bytes at the very end, as the
  // items of one report can lie far apart and need not fill whole bytes.
  std::map<std::uint8_t, std::uint64_t> bits[3];
  Skipped skipped;

  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t prefix = bytes[at];
    if (prefix == 0xFE) {  // long item: size, tag, data; no long item tags are defined, skip it
      // A missing size byte is read as 0, and the next check then refuses the item, as its three
      // header bytes do not fit.
      const std::size_t size = at + 1 < bytes.size() ? bytes[at + 1] : 0;
      if (at + 3 > bytes.size() || at + 3 + size > bytes.size()) return refuse("long item truncated at byte " + std::to_string(at));
      at += 3 + size;
      continue;
    }
    // The size code 3 means four bytes. The prefix 0x05 splits into size 1, type 1 (global) and
    // tag 0, a Usage Page with one data byte; 0xA1 is size 1, type 0 (main) and tag 0xA, a
    // Collection.
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
    const auto tag = static_cast<std::uint8_t>(prefix >> 4);
    if (at + 1 + size > bytes.size())
      return refuse("item " + hex_byte(prefix) + " at byte " + std::to_string(at) + " runs past the end");
    std::uint32_t value = 0;
    // The data is little-endian: the bytes 26 FF 00 are a Logical Maximum with the value 0x00FF,
    // 255. This loop relies on the length check just above.
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t(bytes[at + 1 + i]) << (8 * i);
    const std::size_t item_at = at;
    // Advancing here lets every later `continue` go straight to the next item, while item_at keeps
    // the offset for messages.
    at += 1 + size;

    if (type == kGlobal) {
      switch (tag) {
        case kUsagePage: g.usage_page = value; break;
        case kLogicalMinimum: g.logical_minimum = signed_value(value, size); break;
        // As the kernel reads them: a maximum is signed only when its minimum is negative.
        case kLogicalMaximum:
          // With a minimum of 0 the single byte 0xFF is 255; with a minimum of -127 it is -1. The
          // minimum therefore has to come first in the descriptor.
          g.logical_maximum = g.logical_minimum < 0 ? signed_value(value, size) : static_cast<std::int32_t>(value);
          break;
        case kPhysicalMinimum: g.physical_minimum = signed_value(value, size); break;
        case kPhysicalMaximum:
          g.physical_maximum = g.physical_minimum < 0 ? signed_value(value, size) : static_cast<std::int32_t>(value);
          break;
        case kUnitExponent: g.unit_exponent = value; break;
        case kUnit: g.unit = value; break;
        case kReportSize: g.report_size = value; break;
        case kReportCount: g.report_count = value; break;
        case kReportId:
          // Id 0 is left free because it stands for a device without report ids, as frame_report
          // expects.
          if (value == 0 || value > 0xFF)
            return refuse("report id " + std::to_string(value) + " at byte " + std::to_string(item_at) + " is not 1..255");
          g.report_id = value;
          // Holds for the whole device: a later Pop may restore report id 0, but this flag stays
          // set.
          out.numbered = true;
          break;
        case kPush:
          if (pushed.size() >= kMaxPushes) return refuse("too many nested pushes");
          pushed.push_back(g);
          break;
        case kPop:
          if (pushed.empty()) return refuse("pop without push at byte " + std::to_string(item_at));
          g = pushed.back();
          pushed.pop_back();
          break;
        default: break;
      }
      // Skips the clearing at the end of the loop, so usages given before a global item still
      // reach their main item.
      continue;
    }
    if (type == kLocal) {
      // A short usage gets the current page for now, and complete_usages may replace it at the
      // main item. A four-byte one already carries its page. Other local items are dropped without
      // a notice.
      if (tag == kUsage || tag == kUsageMinimum || tag == kUsageMaximum)
        usages.push_back({tag, size == 4 ? value : with_page(g.usage_page, value), size == 4});
      continue;
    }
    if (type != kMain) {
      skipped.add("reserved item " + hex_byte(prefix) + " at byte " + std::to_string(item_at));
      continue;
    }

    switch (tag) {
      case kCollection: {
        if (open.size() >= kMaxDepth) return refuse("collections nested too deeply");
        // The collection's usage as it was given: its first Usage (else its Usage Minimum, else
        // the usage page alone).
        const auto first = std::find_if(usages.begin(), usages.end(), [](const LocalUsage& u) { return u.tag == kUsage; });
        const auto minimum = std::find_if(usages.begin(), usages.end(), [](const LocalUsage& u) { return u.tag == kUsageMinimum; });
        const std::uint32_t usage = first != usages.end() ? first->usage : minimum != usages.end() ? minimum->usage : g.usage_page << 16;
        Collection c;
        c.usage_page = static_cast<std::uint16_t>(usage >> 16);
        c.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
        c.type = static_cast<std::uint8_t>(value & 0xFF);  // the kernel reads the low byte of a longer one
        // Items are appended in descriptor order, so begin and end mark a half-open range that
        // also covers the items of all nested collections.
        c.items_begin = out.items.size();
        open.push_back(std::move(c));
        break;
      }
      case kEndCollection: {
        if (open.empty()) return refuse("end of collection without a collection at byte " + std::to_string(item_at));
        // Taken out before the pop, so that open.back() is then the parent. With nothing left
        // open, the collection is a top-level one.
        Collection done = std::move(open.back());
        open.pop_back();
        done.items_end = out.items.size();
        (open.empty() ? out.collections : open.back().children).push_back(std::move(done));
        break;
      }
      case kInput:
      case kOutput:
      case kFeature: {
        const Direction direction = tag == kInput ? Direction::Input : tag == kOutput ? Direction::Output : Direction::Feature;
        // The product is made in 64 bits, as two 32-bit values could wrap: 65536 * 65536 would
        // become 0 and pass the limit.
        const std::uint64_t item_bits = std::uint64_t(g.report_size) * g.report_count;
        if (item_bits > std::uint64_t(kMaxReportBytes) * 8) return refuse("report item at byte " + std::to_string(item_at) + " is too large");
        const auto id = static_cast<std::uint8_t>(g.report_id);
        std::uint64_t& total = bits[static_cast<int>(direction)][id];
        // Items with the same direction and id add up even across collections. The single item was
        // checked first, so the sum stays far from overflowing.
        total += item_bits;
        if (total > std::uint64_t(kMaxReportBytes) * 8) return refuse("report " + std::to_string(id) + " is too large");
        // An item outside any collection counts towards the report's size but is not listed, as it
        // has no collection to appear in.
        if (!open.empty()) {
          out.items.push_back(make_item(direction, value, g, std::move(usages)));
          // Every enclosing collection records the id, so a top-level collection knows all the
          // reports below it. protection looks at the top level alone and depends on this.
          for (auto& c : open) add_id(ids_of(c, direction), id);
        }
        break;
      }
      default: skipped.add("reserved main item " + hex_byte(prefix) + " at byte " + std::to_string(item_at)); break;
    }
    // Usages belong to one main item, whether an input, a collection or a reserved one. This also
    // puts the vector moved from above back into a known state.
    usages.clear();
  }
  if (!open.empty()) return refuse("collection not closed at the end of the descriptor");
  if (out.collections.empty()) return refuse("no top-level collection");
  // The order has to match the numeric values of Direction, which index `bits`.
  std::map<std::uint8_t, std::uint32_t>* sizes[3] = {&out.input_bytes, &out.output_bytes, &out.feature_bytes};
  // Rounds up to whole bytes: 12 bits give (12 + 7) / 8 = 2. A report whose items have no bits
  // still gets an entry, with size 0.
  for (int d = 0; d < 3; ++d)
    for (const auto& [id, b] : bits[d]) (*sizes[d])[id] = static_cast<std::uint32_t>((b + 7) / 8);
  return {std::move(out), "", skipped.notice()};
}

namespace {

constexpr std::uint16_t kPageGenericDesktop = 0x01, kPageKeyboard = 0x07, kPageFido = 0xF1D0;

// Reports browsers never give a page, whatever the blocklist says: those of keyboards, keypads,
// pointers and mice (their feature reports excepted) and of system controls.
bool always_protected(const Collection& c, Direction d) {
  if (c.usage_page == kPageKeyboard) return true;
  if (c.usage_page != kPageGenericDesktop) return false;
  // The direction matters for these usages alone. The keyboard page and the system controls are
  // protected in all three directions.
  if (c.usage == 0x01 || c.usage == 0x02 || c.usage == 0x06 || c.usage == 0x07) return d != Direction::Feature;
  return (c.usage >= 0x80 && c.usage <= 0x8F) || (c.usage >= 0xA0 && c.usage <= 0xB6);
}

// A rule of the standard's blocklist: the reports of the top-level collections it matches.
struct Rule {
  // An empty member places no condition, so a rule without a direction covers all three.
  std::optional<std::uint16_t> vendor_id, usage_page;
  std::optional<Direction> direction;
};

const Rule kBlocklist[] = {
    {std::nullopt, kPageFido, std::nullopt},       // FIDO security keys
    {0x0B0E, 0xFF00, Direction::Output},           // a headset maker's proprietary commands
};

constexpr Direction kDirections[] = {Direction::Input, Direction::Output, Direction::Feature};

// The read-only twin of the function above, for the const collections that protection walks.
const std::vector<std::uint8_t>& ids_of(const Collection& c, Direction d) {
  return d == Direction::Input ? c.input_ids : d == Direction::Output ? c.output_ids : c.feature_ids;
}

}  // namespace

// Makes two sets of report ids per direction. Hidden ones come from the blocklist and vanish from
// the JSON; blocked ones are the hidden ones plus those that are always protected, and the latter
// stay listed there.
Protection protection(const Descriptor& d, std::uint16_t vendor_id, std::uint16_t /*product_id*/) {
  Protection p;
  for (const auto& c : d.collections) {
    if (c.usage_page == kPageFido) p.fido = true;
    for (const auto& rule : kBlocklist) {
      // Only the page of the top-level collection is compared. If it matches, all its reports in
      // the rule's directions are hidden, including those of nested collections.
      if ((rule.vendor_id && *rule.vendor_id != vendor_id) || (rule.usage_page && *rule.usage_page != c.usage_page)) continue;
      for (Direction dir : kDirections)
        if (!rule.direction || *rule.direction == dir)
          for (std::uint8_t id : ids_of(c, dir)) p.hidden[static_cast<int>(dir)].set(id);
    }
  }
  // Looks at the collections in every direction at once, so one protected direction is enough to
  // make this true for the whole interface.
  const bool any_protected = std::any_of(d.collections.begin(), d.collections.end(), [](const Collection& c) {
    return std::any_of(std::begin(kDirections), std::end(kDirections), [&](Direction dir) { return always_protected(c, dir); });
  });
  for (Direction dir : kDirections) {
    const int k = static_cast<int>(dir);
    // Starting from the hidden set keeps a rule that other code can count on: what is hidden is
    // also blocked.
    p.blocked[k] = p.hidden[k];
    // A report counts as part of the first top-level collection that has it; a report the
    // descriptor does not have is protected when any collection of the interface is.
    for (int id = 0; id < 256; ++id) {
      const auto owner = std::find_if(d.collections.begin(), d.collections.end(), [&](const Collection& c) {
        const auto& ids = ids_of(c, dir);
        return std::find(ids.begin(), ids.end(), id) != ids.end();
      });
      // A mouse's own feature report has an owner and stays free. A feature id that the mouse does
      // not declare has none, so any_protected decides and blocks it.
      if (owner != d.collections.end() ? always_protected(*owner, dir) : any_protected) p.blocked[k].set(static_cast<std::size_t>(id));
    }
  }
  return p;
}

// The first bad filter refuses the whole list, with the reason in `error` if that is not null. An
// empty array is valid and gives an empty list, which matches_any treats as matching every device.
std::optional<std::vector<Filter>> parse_filters(const Json& filters, std::string* error, std::string_view name) {
  const std::string fail_text = "Failed to execute 'requestDevice' on 'HID': ";
  auto fail = [&](std::string why) -> std::optional<std::vector<Filter>> {
    if (error) *error = fail_text + why;
    return std::nullopt;
  };
  if (!filters.is_array()) return fail("required member " + std::string(name) + " is undefined.");
  std::vector<Filter> out;
  for (const auto& f : filters) {
    if (!f.is_object()) return fail("a member of " + std::string(name) + " is not of type 'HIDDeviceFilter'.");
    Filter filter;
    bool any = false;
    const std::pair<const char*, std::optional<std::uint16_t>*> members[] = {
        {"productId", &filter.product_id}, {"usagePage", &filter.usage_page}, {"usage", &filter.usage}};
    // Has three results: nullopt for a member that is absent or null, -1 for a wrong type or
    // range, and otherwise the value. Finding a value also sets `any`.
    auto number = [&](const char* key, std::int64_t max) -> std::optional<std::int64_t> {
      const auto it = f.find(key);
      if (it == f.end() || it->is_null()) return std::nullopt;
      // Floating-point numbers are refused even when whole, such as 1.0.
      if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > max) return -1;
      any = true;
      return it->get<std::int64_t>();
    };
    for (const auto& [key, slot] : members) {
      const auto v = number(key, 0xFFFF);
      if (v && *v < 0) return fail(std::string("filter member ") + key + " is not an unsigned short.");
      if (v) *slot = static_cast<std::uint16_t>(*v);
    }
    // Read apart from the others because it may be 32 bits wide. A value above 0xFFFF is accepted
    // but equals no device's 16-bit vendor id, so that filter matches nothing.
    const auto vendor = number("vendorId", 0xFFFFFFFFLL);
    if (vendor && *vendor < 0) return fail("filter member vendorId is not an unsigned long.");
    if (vendor) filter.vendor_id = static_cast<std::uint32_t>(*vendor);
    // Refuses {} and also filters whose members are all null.
    if (!any) return fail("A filter must name at least one of vendorId, productId, usagePage and usage.");
    if (filter.product_id && !filter.vendor_id) return fail("A filter containing a productId must also contain a vendorId.");
    if (filter.usage && !filter.usage_page) return fail("A filter containing a usage must also contain a usagePage.");
    out.push_back(filter);
  }
  return out;
}

bool matches(const Filter& f, std::uint16_t vendor_id, std::uint16_t product_id, const std::vector<Collection>& collections) {
  if (f.vendor_id) {
    if (*f.vendor_id != vendor_id) return false;
    // Compared only under a given vendor id. A product id alone would be ignored here, which is
    // why parse_filters refuses it.
    if (f.product_id && *f.product_id != product_id) return false;
  }
  // Without collections this is false, so even a filter that names just a vendor does not match
  // such a device. Nested collections are not searched.
  return std::any_of(collections.begin(), collections.end(), [&](const Collection& c) {
    if (!f.usage_page) return true;
    // Page and usage have to be found in the same collection, not spread over two.
    return c.usage_page == *f.usage_page && (!f.usage || c.usage == *f.usage);
  });
}

bool matches_any(const std::vector<Filter>& filters, std::uint16_t vendor_id, std::uint16_t product_id,
                 const std::vector<Collection>& collections) {
  // An empty list matches everything, so a caller that uses a list to exclude devices has to test
  // for an empty one itself.
  if (filters.empty()) return true;
  return std::any_of(filters.begin(), filters.end(),
                     [&](const Filter& f) { return matches(f, vendor_id, product_id, collections); });
}

// Puts the report id in front of the payload, or gives a message why the report cannot be sent.
// The id byte is there even for devices without report ids: id 0 with data 01 02 becomes 00 01 02.
Framed frame_report(const Descriptor& d, Direction direction, std::uint8_t report_id, const Bytes& data) {
  const auto& sizes = d.sizes(direction);
  const char* what = direction == Direction::Output ? "output" : direction == Direction::Feature ? "feature" : "input";
  const auto it = sizes.find(report_id);
  if (it == sizes.end()) {
    if (!d.numbered && report_id != 0)
      return {std::nullopt, "The device does not use report ids: the report id must be 0, not " + std::to_string(report_id) + "."};
    return {std::nullopt, "The device has no " + std::string(what) + " report with id " + std::to_string(report_id) + "."};
  }
  // The limit does not count the id byte. A shorter payload passes and is not padded.
  if (data.size() > it->second)
    return {std::nullopt, "The " + std::string(what) + " report " + std::to_string(report_id) + " takes at most " +
                              std::to_string(it->second) + " bytes, not " + std::to_string(data.size()) + "."};
  Bytes out;
  out.reserve(data.size() + 1);
  out.push_back(report_id);
  out.insert(out.end(), data.begin(), data.end());
  return {std::move(out), ""};
}

Split split_input(const Descriptor& d, const Bytes& raw) {
  Split s;
  // Without report ids the device sends no id byte, so all the bytes are data.
  if (!d.numbered) {
    s.data = raw;
    s.ok = true;
    return s;
  }
  // A numbered report has at least its id byte. An empty read returns before `ok` is set.
  if (raw.empty()) return s;
  s.report_id = raw[0];
  // The bytes 05 01 02 give id 5 and the data 01 02. A lone id byte is still a valid report, with
  // empty data.
  s.data.assign(raw.begin() + 1, raw.end());
  s.ok = true;
  return s;
}

// Two lowercase digits per byte without separators, so the bytes 0F A0 give "0fa0".
std::string to_hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Accepts digits of either case. An odd length or any other character gives nullopt, while empty
// text gives an empty byte list, so callers can tell the two apart.
std::optional<Bytes> from_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  Bytes out(text.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return out;
}

namespace {

// Reads one four-bit field, counted from the lowest, as a signed number: 0xE is 14 - 16 = -2. HID
// stores unit exponents this way, in the range -8 to 7.
std::int32_t nibble(std::uint32_t value, int index) {
  const auto n = static_cast<std::int32_t>((value >> (4 * index)) & 0xF);
  return n >= 8 ? n - 16 : n;
}

const char* unit_system(std::uint32_t unit) {
  // The lowest four bits name the system and the higher fields hold the exponents. The unit 0x11
  // is "si-linear" with a length exponent of 1.
  switch (unit & 0xF) {
    case 0x0: return "none";
    case 0x1: return "si-linear";
    case 0x2: return "si-rotation";
    case 0x3: return "english-linear";
    case 0x4: return "english-rotation";
    case 0xF: return "vendor-defined";
    default: return "reserved";
  }
}

// One HIDReportItem. Usages only when the item has them one by one, the bounds only for a range;
// no strings, as no string descriptor of the device is read.
Json item_json(const ReportItem& item) {
  // Several flags are negated below because the set bit means the opposite of the name. Flags of
  // 0x02 therefore give isArray false, but isAbsolute and isLinear true.
  const auto bit = [&](int b) { return (item.flags >> b & 1) != 0; };
  // The size and count are capped at 65535, as the parser lets through larger ones: 131072 fields
  // of one bit just fit its limit.
  Json j = {{"isConstant", bit(0)},
            {"isArray", !bit(1)},
            {"isAbsolute", !bit(2)},
            {"wrap", bit(3)},
            {"isLinear", !bit(4)},
            {"hasPreferredState", !bit(5)},
            {"hasNull", bit(6)},
            {"isVolatile", bit(7)},
            {"isBufferedBytes", bit(8)},
            {"isRange", item.is_range},
            {"reportSize", std::min<std::uint32_t>(item.report_size, 0xFFFF)},
            {"reportCount", std::min<std::uint32_t>(item.report_count, 0xFFFF)},
            {"unitExponent", nibble(item.unit_exponent, 0)},
            {"unitSystem", unit_system(item.unit)},
            {"unitFactorLengthExponent", nibble(item.unit, 1)},
            {"unitFactorMassExponent", nibble(item.unit, 2)},
            {"unitFactorTimeExponent", nibble(item.unit, 3)},
            {"unitFactorTemperatureExponent", nibble(item.unit, 4)},
            {"unitFactorCurrentExponent", nibble(item.unit, 5)},
            {"unitFactorLuminousIntensityExponent", nibble(item.unit, 6)},
            {"logicalMinimum", item.logical_minimum},
            {"logicalMaximum", item.logical_maximum},
            {"physicalMinimum", item.physical_minimum},
            {"physicalMaximum", item.physical_maximum},
            {"strings", Json::array()}};
  // An item with neither a range nor single usages, such as padding, gets none of these keys.
  if (item.is_range) {
    j["usageMinimum"] = item.usage_minimum;
    j["usageMaximum"] = item.usage_maximum;
  } else if (!item.usages.empty()) {
    j["usages"] = item.usages;
  }
  return j;
}

// One collection and its children; `table` maps an item to its index in the top-level
// collection's item table (-1: hidden).
Json collection_json(const Descriptor& d, const Protection& p, const Collection& c, const std::vector<std::int64_t>& table) {
  struct Report {
    std::uint8_t id;
    std::vector<std::int64_t> items;
  };
  std::vector<Report> reports[3];
  // Indexed by direction * 256 + id, so direction 1 and id 5 use slot 261. Reports are thus listed
  // in the order of their first item.
  std::vector<std::int64_t> slot(3 * 256, -1);  // per direction and id: the report's place in its list
  // The range includes the items of nested collections, so a parent lists the reports of its
  // children as well as its own.
  for (std::size_t i = c.items_begin; i < c.items_end; ++i) {
    const ReportItem& item = d.items[i];
    const int dir = static_cast<int>(item.direction);
    // Skips the same items that collections_json left out of the table, so a -1 does not reach the
    // output.
    if (p.hidden[dir][item.report_id]) continue;
    std::int64_t& s = slot[static_cast<std::size_t>(dir * 256 + item.report_id)];
    if (s < 0) {
      s = static_cast<std::int64_t>(reports[dir].size());
      reports[dir].push_back({item.report_id, {}});
    }
    reports[dir][static_cast<std::size_t>(s)].items.push_back(table[i]);
  }
  Json lists[3] = {Json::array(), Json::array(), Json::array()};
  for (int dir = 0; dir < 3; ++dir)
    for (auto& r : reports[dir]) lists[dir].push_back({{"reportId", r.id}, {"items", std::move(r.items)}});
  Json children = Json::array();
  // Children share the table, as their item numbers also refer to the top-level collection's list.
  for (const auto& child : c.children) children.push_back(collection_json(d, p, child, table));
  return {{"usagePage", c.usage_page},
          {"usage", c.usage},
          {"type", c.type},
          {"children", std::move(children)},
          {"inputReports", std::move(lists[0])},
          {"outputReports", std::move(lists[1])},
          {"featureReports", std::move(lists[2])}};
}

}  // namespace

Json collections_json(const Descriptor& d, const Protection& p) {
  Json out = Json::array();
  // Filled for a whole top-level collection before collection_json reads it. Indexed like d.items,
  // it holds positions in the visible list: if the first item is hidden, the second gets position
  // 0.
  std::vector<std::int64_t> table(d.items.size(), -1);
  for (const auto& c : d.collections) {
    Json items = Json::array();
    for (std::size_t i = c.items_begin; i < c.items_end; ++i) {
      const ReportItem& item = d.items[i];
      if (p.hidden[static_cast<int>(item.direction)][item.report_id]) continue;
      table[i] = static_cast<std::int64_t>(items.size());
      items.push_back(item_json(item));
    }
    // A collection whose every report is hidden is not shown at all.
    if (c.items_begin != c.items_end && items.empty()) continue;
    Json j = collection_json(d, p, c, table);
    // Added to the top-level object alone; nested collections refer to it by number.
    j["itemTable"] = std::move(items);
    out.push_back(std::move(j));
  }
  return out;
}

// Copies both texts, so the result does not depend on the views after the call.
Json dom_error(std::string_view name, std::string_view message) {
  return Json{{"name", std::string(name)}, {"message", std::string(message)}};
}

}  // namespace shell::hid
