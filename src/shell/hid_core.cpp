#include "hid_core.h"

#include <algorithm>
#include <limits>

namespace shell::hid {
namespace {

// The kernel's largest report buffer; a descriptor announcing more is not believed.
constexpr std::uint32_t kMaxReportBytes = 16384;
constexpr std::size_t kMaxDepth = 64;
constexpr std::size_t kMaxPushes = 32;

enum ItemType : std::uint8_t { kMain = 0, kGlobal = 1, kLocal = 2 };

// Main item tags.
constexpr std::uint8_t kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC;
// Global item tags.
constexpr std::uint8_t kUsagePage = 0x0, kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9, kPush = 0xA,
                       kPop = 0xB;
// Local item tags.
constexpr std::uint8_t kUsage = 0x0, kUsageMinimum = 0x1;

struct Globals {
  std::uint32_t usage_page = 0;
  std::uint32_t report_size = 0;
  std::uint32_t report_count = 0;
  std::uint32_t report_id = 0;
};

void add_id(std::vector<std::uint8_t>& ids, std::uint8_t id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

ParseResult refuse(std::string why) { return {std::nullopt, std::move(why)}; }

std::string hex_byte(std::uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 15];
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

ParseResult parse_descriptor(const Bytes& bytes) {
  if (bytes.empty()) return refuse("empty report descriptor");
  Descriptor out;
  Globals g;
  std::vector<Globals> pushed;
  std::vector<Collection> open;  // innermost last
  std::vector<std::uint32_t> usages;
  std::uint32_t usage_minimum = 0;
  bool has_usage_minimum = false;
  std::map<std::uint8_t, std::uint64_t> bits[3];
  bool unnumbered_data = false;

  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t prefix = bytes[at];
    if (prefix == 0xFE) {  // long item: size, tag, data; no long item tags are defined, skip it
      const std::size_t size = at + 1 < bytes.size() ? bytes[at + 1] : 0;
      if (at + 3 > bytes.size() || at + 3 + size > bytes.size()) return refuse("long item truncated at byte " + std::to_string(at));
      at += 3 + size;
      continue;
    }
    const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
    const auto type = static_cast<std::uint8_t>((prefix >> 2) & 3);
    const auto tag = static_cast<std::uint8_t>(prefix >> 4);
    if (at + 1 + size > bytes.size())
      return refuse("item " + hex_byte(prefix) + " at byte " + std::to_string(at) + " runs past the end");
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value |= std::uint32_t(bytes[at + 1 + i]) << (8 * i);
    const std::size_t item_at = at;
    at += 1 + size;

    if (type == kGlobal) {
      switch (tag) {
        case kUsagePage: g.usage_page = value; break;
        case kReportSize: g.report_size = value; break;
        case kReportCount: g.report_count = value; break;
        case kReportId:
          if (value == 0 || value > 0xFF)
            return refuse("report id " + std::to_string(value) + " at byte " + std::to_string(item_at) + " is not 1..255");
          g.report_id = value;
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
        default: break;  // logical/physical extents, units: not needed here
      }
      continue;
    }
    if (type == kLocal) {
      if (tag == kUsage) usages.push_back(size == 4 ? value : (g.usage_page << 16) | (value & 0xFFFF));
      if (tag == kUsageMinimum) {
        usage_minimum = size == 4 ? value : (g.usage_page << 16) | (value & 0xFFFF);
        has_usage_minimum = true;
      }
      continue;
    }
    if (type != kMain) return refuse("reserved item type at byte " + std::to_string(item_at));

    switch (tag) {
      case kCollection: {
        if (open.size() >= kMaxDepth) return refuse("collections nested too deeply");
        if (value > 0xFF) return refuse("collection type out of range at byte " + std::to_string(item_at));
        Collection c;
        const std::uint32_t usage = !usages.empty() ? usages.front() : has_usage_minimum ? usage_minimum : g.usage_page << 16;
        c.usage_page = static_cast<std::uint16_t>(usage >> 16);
        c.usage = static_cast<std::uint16_t>(usage & 0xFFFF);
        c.type = static_cast<std::uint8_t>(value);
        open.push_back(std::move(c));
        break;
      }
      case kEndCollection: {
        if (open.empty()) return refuse("end of collection without a collection at byte " + std::to_string(item_at));
        Collection done = std::move(open.back());
        open.pop_back();
        (open.empty() ? out.collections : open.back().children).push_back(std::move(done));
        break;
      }
      case kInput:
      case kOutput:
      case kFeature: {
        const int dir = tag == kInput ? 0 : tag == kOutput ? 1 : 2;
        const std::uint64_t item_bits = std::uint64_t(g.report_size) * g.report_count;
        if (item_bits > std::uint64_t(kMaxReportBytes) * 8) return refuse("report item at byte " + std::to_string(item_at) + " is too large");
        const auto id = static_cast<std::uint8_t>(g.report_id);
        if (g.report_id == 0) unnumbered_data = true;
        std::uint64_t& total = bits[dir][id];
        total += item_bits;
        if (total > std::uint64_t(kMaxReportBytes) * 8) return refuse("report " + std::to_string(id) + " is too large");
        if (!open.empty()) {
          Collection& c = open.back();
          add_id(dir == 0 ? c.input_ids : dir == 1 ? c.output_ids : c.feature_ids, id);
        }
        break;
      }
      default: return refuse("reserved main item at byte " + std::to_string(item_at));
    }
    usages.clear();
    has_usage_minimum = false;
  }
  if (!open.empty()) return refuse("collection not closed at the end of the descriptor");
  if (out.collections.empty()) return refuse("no top-level collection");
  if (out.numbered && unnumbered_data) return refuse("the descriptor numbers some of its reports but not all");
  std::map<std::uint8_t, std::uint32_t>* sizes[3] = {&out.input_bytes, &out.output_bytes, &out.feature_bytes};
  for (int d = 0; d < 3; ++d)
    for (const auto& [id, b] : bits[d]) (*sizes[d])[id] = static_cast<std::uint32_t>((b + 7) / 8);
  return {std::move(out), ""};
}

std::optional<std::vector<Filter>> parse_filters(const Json& filters, std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::vector<Filter>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  if (!filters.is_array()) return fail("Failed to execute 'requestDevice' on 'HID': required member filters is undefined.");
  std::vector<Filter> out;
  for (const auto& f : filters) {
    if (!f.is_object()) return fail("Failed to execute 'requestDevice' on 'HID': a filter must be an object.");
    Filter filter;
    const std::pair<const char*, std::optional<std::uint16_t>*> members[] = {
        {"vendorId", &filter.vendor_id}, {"productId", &filter.product_id}, {"usagePage", &filter.usage_page}, {"usage", &filter.usage}};
    for (const auto& [key, slot] : members) {
      const auto it = f.find(key);
      if (it == f.end() || it->is_null()) continue;
      if (!it->is_number_integer() || it->get<std::int64_t>() < 0 || it->get<std::int64_t>() > 0xFFFF)
        return fail(std::string("Failed to execute 'requestDevice' on 'HID': filter member ") + key + " is not an unsigned short.");
      *slot = static_cast<std::uint16_t>(it->get<std::int64_t>());
    }
    if (filter.usage && !filter.usage_page) return fail("A filter containing a usage must also contain a usagePage.");
    if (filter.product_id && !filter.vendor_id) return fail("A filter containing a productId must also contain a vendorId.");
    out.push_back(filter);
  }
  return out;
}

bool matches(const Filter& f, std::uint16_t vendor_id, std::uint16_t product_id, const std::vector<Collection>& collections) {
  if (f.vendor_id && *f.vendor_id != vendor_id) return false;
  if (f.product_id && *f.product_id != product_id) return false;
  if (!f.usage_page && !f.usage) return true;
  return std::any_of(collections.begin(), collections.end(), [&](const Collection& c) {
    return (!f.usage_page || c.usage_page == *f.usage_page) && (!f.usage || c.usage == *f.usage);
  });
}

bool matches_any(const std::vector<Filter>& filters, std::uint16_t vendor_id, std::uint16_t product_id,
                 const std::vector<Collection>& collections) {
  if (filters.empty()) return true;
  return std::any_of(filters.begin(), filters.end(),
                     [&](const Filter& f) { return matches(f, vendor_id, product_id, collections); });
}

Framed frame_report(const Descriptor& d, Direction direction, std::uint8_t report_id, const Bytes& data) {
  const auto& sizes = d.sizes(direction);
  const char* what = direction == Direction::Output ? "output" : direction == Direction::Feature ? "feature" : "input";
  const auto it = sizes.find(report_id);
  if (it == sizes.end()) {
    if (!d.numbered && report_id != 0)
      return {std::nullopt, "The device does not use report ids: the report id must be 0, not " + std::to_string(report_id) + "."};
    return {std::nullopt, "The device has no " + std::string(what) + " report with id " + std::to_string(report_id) + "."};
  }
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
  if (!d.numbered) {
    s.data = raw;
    s.ok = true;
    return s;
  }
  if (raw.empty()) return s;
  s.report_id = raw[0];
  s.data.assign(raw.begin() + 1, raw.end());
  s.ok = true;
  return s;
}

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

Json collections_json(const std::vector<Collection>& collections) {
  Json out = Json::array();
  auto reports = [](const std::vector<std::uint8_t>& ids) {
    Json list = Json::array();
    for (std::uint8_t id : ids) list.push_back({{"reportId", id}});
    return list;
  };
  for (const auto& c : collections)
    out.push_back({{"usagePage", c.usage_page},
                   {"usage", c.usage},
                   {"type", c.type},
                   {"children", collections_json(c.children)},
                   {"inputReports", reports(c.input_ids)},
                   {"outputReports", reports(c.output_ids)},
                   {"featureReports", reports(c.feature_ids)}});
  return out;
}

Json dom_error(std::string_view name, std::string_view message) {
  return Json{{"name", std::string(name)}, {"message", std::string(message)}};
}

}  // namespace shell::hid
