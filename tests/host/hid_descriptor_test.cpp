// The report-descriptor parser over real devices' descriptors (hid_descriptor_corpus.h): the
// collections, report ids, sizes and items each must give, what browsers protect in each, and
// the kernel's leniencies (zero bytes, reserved items, items before the first Report ID) on small
// descriptors that show one rule each.
#include <gtest/gtest.h>

#include <sstream>

#include "hid_core.h"
#include "hid_descriptor_corpus.h"

namespace {

using shell::hid::Bytes;
using shell::hid::Collection;
using shell::hid::Descriptor;
using shell::hid::Direction;
using shell::hid::Json;
using shell::hid::ReportItem;

// Gives a leading space, the tag and the ids joined by commas: 'i' with 1 and 2 becomes " i1,2". A
// direction without reports adds nothing, which keeps the expected outlines short. std::to_string
// prints a byte as a number, not as a character.
std::string ids_text(char tag, const std::vector<std::uint8_t>& ids) {
  if (ids.empty()) return "";
  std::string out = std::string(" ") + tag;
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
  return out;
}

// "page:usage/type i<ids> o<ids> f<ids> [children]" in hex usages, top-level ones joined by "; ".
std::string outline(const std::vector<Collection>& cs, const char* join = "; ") {
  // Works depth first and calls itself for the children, joined by ", " inside brackets. A pointer
  // collection with one physical child, both carrying report 0, reads "1:2/1 i0 [1:1/0 i0]".
  std::ostringstream out;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    const Collection& c = cs[i];
    // std::hex stays in force on a stream until it is undone, so std::dec is set again before the
    // type. The cast to int makes the type print as a number even if it is stored in a byte.
    out << (i ? join : "") << std::hex << c.usage_page << ':' << c.usage << std::dec << '/' << int(c.type)
        << ids_text('i', c.input_ids) << ids_text('o', c.output_ids) << ids_text('f', c.feature_ids);
    if (!c.children.empty()) out << " [" << outline(c.children, ", ") << ']';
  }
  return out.str();
}

// "i<id>=<bytes> ... o... f..." per direction.
std::string sizes(const Descriptor& d) {
  // Output comes in the order input, output, feature, with the ids rising within each: "i1=8 i2=2
  // o1=1". A report of no bytes is still listed, as "f2=0".
  std::string out;
  const std::pair<char, Direction> dirs[] = {{'i', Direction::Input}, {'o', Direction::Output}, {'f', Direction::Feature}};
  for (const auto& [tag, dir] : dirs)
    for (const auto& [id, bytes] : d.sizes(dir)) out += (out.empty() ? "" : " ") + std::string(1, tag) + std::to_string(id) + "=" + std::to_string(bytes);
  return out;
}

// "<I|O|F><id> <flags> <usages|min-max|-> <size>x<count> L<min>..<max>[ P<min>..<max>][ U<unit>e<exp>]".
std::string item_text(const ReportItem& item) {
  // A 2-bit feature field of report 18 with logical range 0 to 1 and physical range 1 to 4 reads
  // "F18 02 10048 2x1 L0..1 P1..4". Usages are the 32-bit form in hex, so 10048 is page 1, usage
  // 0x48.
  std::ostringstream out;
  out << (item.direction == Direction::Input ? 'I' : item.direction == Direction::Output ? 'O' : 'F') << int(item.report_id) << ' ';
  // Flags are padded to two hex digits. Of their bits, 01 is constant, 02 is variable and 04 is
  // relative, so 06 is a relative variable field such as a mouse axis and 00 is an array such as a
  // keyboard's key slots.
  out << std::hex << (item.flags < 0x10 ? "0" : "") << item.flags << ' ';
  // A usage range is kept as its two bounds and not spelled out, so it must be tested before the
  // usage list, which could be empty for it. A dash stands for a field with no usage at all,
  // typically padding.
  if (item.is_range) {
    out << item.usage_minimum << '-' << item.usage_maximum;
  } else if (item.usages.empty()) {
    out << '-';
  } else {
    for (std::size_t i = 0; i < item.usages.size(); ++i) out << (i ? "," : "") << item.usages[i];
  }
  out << std::dec << ' ' << item.report_size << 'x' << item.report_count << " L" << item.logical_minimum << ".." << item.logical_maximum;
  // Physical bounds and unit are left out when both of their values are 0, so most expected lines
  // end at the logical range.
  if (item.physical_minimum || item.physical_maximum) out << " P" << item.physical_minimum << ".." << item.physical_maximum;
  if (item.unit || item.unit_exponent) out << " U" << std::hex << item.unit << 'e' << item.unit_exponent << std::dec;
  return out.str();
}

// One row is a device and the whole parse result expected of it, written as text by the helpers
// above so that a mismatch prints readably.
struct Case {
  const char* name;
  const Bytes* bytes;
  bool numbered;
  const char* outline;
  const char* sizes;
  std::vector<const char*> items;  // every item, in descriptor order
  const char* notice;              // what the parse says it skipped
};

// The sizes can be checked against the items. ButtonMouse has 3 button bits, 5 padding bits and
// two axes of 8, 24 bits or 3 bytes. In ResolutionMultiplierMouse report 17 is 3+1+1+3+16+8+8 = 40
// bits or 5 bytes, and feature report 18 is 2+6 bits or 1 byte. WirelessMouseDongle packs two axes
// of 12 bits into the 3 bytes of report 2.
const Case kCorpus[] = {
    {"ButtonMouse", &corpus::kButtonMouse, false,
     "1:2/1 i0 [1:2/2 i0 [1:1/0 i0]]", "i0=3",
     {"I0 02 90001-90003 1x3 L0..1", "I0 03 - 5x1 L0..1", "I0 06 10030,10031 8x2 L-127..127"}, ""},
    {"ResolutionMultiplierMouse", &corpus::kResolutionMultiplierMouse, true,
     "1:2/1 i17 f18 [1:2/2 i17 f18 [1:1/0 i17 f18 [1:0/2 i17 f18]]]", "i17=5 f18=1",
     {"I17 02 90001-90003 1x3 L0..1", "I17 01 - 1x1 L0..1", "I17 02 90005 1x1 L0..1", "I17 01 - 1x3 L0..1",
      "I17 06 10030,10031 8x2 L-127..127", "F18 02 10048 2x1 L0..1 P1..4", "F18 01 - 6x1 L0..1",
      "I17 06 10038 8x1 L-127..127", "I17 06 c0238 8x1 L-127..127"},
     ""},
    {"WirelessMouseDongle", &corpus::kWirelessMouseDongle, true,
     "1:2/1 i1,2 [1:1/0 i1, c:1/0 i2]; c:1/1 i3", "i1=3 i2=3 i3=1",
     {"I1 02 90001-90005 1x5 L0..1", "I1 01 - 3x1 L0..1", "I1 06 10038 8x1 L-127..127", "I1 06 c0238 8x1 L-127..127",
      "I2 06 10030,10031 12x2 L-2047..2047", "I3 06 c00cd 1x1 L0..1", "I3 06 c0183 1x1 L0..1", "I3 06 c00b5 1x1 L0..1",
      "I3 06 c00b6 1x1 L0..1", "I3 06 c00ea 1x1 L0..1", "I3 06 c00e9 1x1 L0..1", "I3 06 c0225 1x1 L0..1",
      "I3 06 c0224 1x1 L0..1"},
     ""},
    {"LedKeyboardWithTrailingZero", &corpus::kLedKeyboardWithTrailingZero, false,
     "1:6/1 i0 o0", "i0=8 o0=1",
     {"I0 02 700e0-700e7 1x8 L0..1", "I0 01 - 8x1 L0..1", "O0 02 80001-80005 1x5 L0..1", "O0 01 - 3x1 L0..1",
      "I0 00 70000-700a4 8x6 L0..164"},
     "skipped reserved main item 0x00 at byte 64"},
    {"PrimaxKeyboard", &corpus::kPrimaxKeyboard, false,
     "1:6/1 i0 o0", "i0=8 o0=1",
     {"I0 02 700e0-700e7 1x8 L0..1", "I0 01 - 8x1 L0..1", "O0 02 80001-80003 1x3 L0..1", "O0 01 - 5x1 L0..1",
      "I0 00 70000-700ff 8x6 L0..255"},
     ""},
    {"IteKeyboard", &corpus::kIteKeyboard, true,
     "ff85:95/1 f90; 1:6/1 i1 o1; c:1/1 i2; 1:c/1 i3; 88:1/1 i4; 1:80/1 i5", "i1=8 i2=2 i3=1 i4=2 i5=1 o1=1 f90=16",
     {"F90 00 ff850001 8x16 L0..255", "I1 02 700e0-700e7 1x8 L0..1", "I1 03 - 8x1 L0..1", "O1 02 80001-80005 1x5 L0..1",
      "O1 03 - 3x1 L0..1", "I1 00 70000-700ff 8x6 L0..255", "I2 00 c0000-c023c 16x1 L0..572", "I3 06 100c6 1x1 L0..1",
      "I3 03 - 7x1 L0..1", "I4 02 880000-88ffff 8x2 L0..65535", "I5 02 10081-10083 1x8 L0..1"},
     ""},
};

TEST(HidDescriptorCorpus, EachRealDescriptorGivesItsCollectionsReportsAndItems) {
  for (const Case& c : kCorpus) {
    // Names the row in each failure message, since the checks below are the same for all devices.
    SCOPED_TRACE(c.name);
    const auto parsed = shell::hid::parse_descriptor(*c.bytes);
    ASSERT_TRUE(parsed.descriptor) << parsed.error;
    const Descriptor& d = *parsed.descriptor;
    EXPECT_EQ(d.numbered, c.numbered);
    EXPECT_EQ(outline(d.collections), c.outline);
    EXPECT_EQ(sizes(d), c.sizes);
    std::vector<std::string> items;
    for (const auto& item : d.items) items.push_back(item_text(item));
    // The expected texts are turned into std::string first, because comparing const char pointers
    // would compare addresses. Comparing the whole list also catches missing, extra and reordered
    // items.
    EXPECT_EQ(items, std::vector<std::string>(c.items.begin(), c.items.end()));
    // A notice comes with a successful parse, unlike an error: the keyboard with a trailing zero
    // byte still gives its full descriptor.
    EXPECT_EQ(parsed.notice, c.notice);
  }
}

// A security key as the FIDO U2F HID protocol lays out its interface: 64 bytes
// each way on usage page 0xF1D0.
const Bytes kSecurityKey = {0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x00,
                            0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x21, 0x91, 0x02, 0xC0};

// Uses EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
// compile in a function that returns one. After a failed parse the caller gets an empty
// Descriptor, and the recorded error explains whatever fails next.
Descriptor parse(const Bytes& bytes) {
  auto parsed = shell::hid::parse_descriptor(bytes);
  EXPECT_TRUE(parsed.descriptor) << parsed.error;
  return parsed.descriptor.value_or(Descriptor{});
}

// The ids of the descriptor's own reports that are blocked, and whether an id it lacks is.
std::string blocked_text(const Descriptor& d, const shell::hid::Protection& p) {
  // Asks about the reports the descriptor has and writes them as sizes does, without the byte
  // counts: "i1 i5 o1".
  std::string out;
  const std::pair<char, Direction> dirs[] = {{'i', Direction::Input}, {'o', Direction::Output}, {'f', Direction::Feature}};
  for (const auto& [tag, dir] : dirs)
    for (const auto& [id, bytes] : d.sizes(dir))
      if (p.is_blocked(dir, id)) out += (out.empty() ? "" : " ") + std::string(1, tag) + std::to_string(id);
  // None of the descriptors passed in here has a report 222, so it stands for an input id the
  // descriptor does not declare. Such an id is expected to be blocked on devices with pointer or
  // keyboard input and open on the security key.
  return out + (p.is_blocked(Direction::Input, 222) ? " +unknown" : "");
}

TEST(HidDescriptorCorpus, TheReportsBrowsersProtectAreWithheld) {
  struct Protected {
    const char* name;
    const Bytes* bytes;
    std::uint16_t vendor_id;
    const char* blocked;
    std::size_t shown;  // top-level collections the page sees
  };
  // Being blocked and being shown are separate: the mice and keyboards have blocked reports and
  // keep all their top-level collections, while the security key loses its collection too. On the
  // dongle, report 3 is consumer control and stays open beside the two pointer reports.
  const Protected cases[] = {
      // Pointer and keyboard input and output are never the page's; their feature reports are.
      {"ButtonMouse", &corpus::kButtonMouse, 0x1234, "i0 +unknown", 1},
      {"ResolutionMultiplierMouse", &corpus::kResolutionMultiplierMouse, 0x1234, "i17 +unknown", 1},
      {"WirelessMouseDongle", &corpus::kWirelessMouseDongle, 0x2717, "i1 i2 +unknown", 2},
      {"LedKeyboard", &corpus::kLedKeyboardWithTrailingZero, 0x1234, "i0 o0 +unknown", 1},
      // The vendor, consumer, radio and second vendor collections stay open; system control not.
      {"IteKeyboard", &corpus::kIteKeyboard, 0x06CB, "i1 i5 o1 +unknown", 6},
      // A security key's reports are blocked and hidden: nothing of it is left to show.
      {"SecurityKey", &kSecurityKey, 0x1050, "i0 o0", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Descriptor d = parse(*c.bytes);
    const auto p = shell::hid::protection(d, c.vendor_id, 1);
    EXPECT_EQ(blocked_text(d, p), c.blocked);
    // Comparing the pointers picks out the one row that is a security key, so the flag is also
    // checked to be false for the others.
    EXPECT_EQ(p.fido, c.bytes == &kSecurityKey);
    EXPECT_EQ(shell::hid::collections_json(d, p).size(), c.shown);
  }
  // Protected collections keep their reports in the page's records (only input is withheld,
  // output refused), as browsers show them.
  const Descriptor keyboard = parse(corpus::kLedKeyboardWithTrailingZero);
  const Json page = shell::hid::collections_json(keyboard, shell::hid::protection(keyboard, 1, 1));
  // Items 0, 1 and 4 are the modifiers, the reserved byte and the keys; 2 and 3 are the LEDs and
  // their padding, as listed for this keyboard in kCorpus.
  EXPECT_EQ(page[0]["inputReports"][0]["items"], Json::parse("[0,1,4]"));
  EXPECT_EQ(page[0]["outputReports"][0]["items"], Json::parse("[2,3]"));
}

TEST(HidDescriptorCorpus, TheBlocklistHidesItsReportsAndTheirCollectionOnly) {
  // A security key collection beside a vendor one on a numbered interface.
  Bytes both = {0x85, 0x01};
  Bytes key = kSecurityKey;
  // The first seven bytes of the key's descriptor are its usage page, its usage and the opening of
  // the collection, so offset 7 is the first place inside it.
  key.insert(key.begin() + 7, both.begin(), both.end());  // Report ID 1 inside the key's collection
  Bytes bytes = key;
  const Bytes vendor = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x02, 0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0x91, 0x02, 0xC0};
  bytes.insert(bytes.end(), vendor.begin(), vendor.end());
  const Descriptor d = parse(bytes);
  const auto p = shell::hid::protection(d, 0x1050, 1);
  // The vendor collection's report 2 stays open in both directions although it shares the
  // interface with the key, and an undeclared input id is not blocked either.
  EXPECT_EQ(blocked_text(d, p), "i1 o1");
  const Json page = shell::hid::collections_json(d, p);
  ASSERT_EQ(page.size(), 1u) << page;
  EXPECT_EQ(page[0]["usagePage"], 0xFF00);
  // Item numbers start again at 0 in each top-level collection. In the descriptor as a whole these
  // two fields are items 2 and 3, after the two of the key.
  EXPECT_EQ(page[0]["inputReports"], Json::parse(R"([{"reportId":2,"items":[0]}])"));
  EXPECT_EQ(page[0]["outputReports"], Json::parse(R"([{"reportId":2,"items":[1]}])"));
  EXPECT_EQ(page[0]["itemTable"].size(), 2u) << "the key's items are not sent";

  // A headset maker's vendor collection: its output reports only (the standard's rule).
  const Descriptor headset = parse(vendor);
  // The same descriptor is judged under two vendor ids that differ by one. The rule has to depend
  // on the vendor id and not on the usage page alone, or the second one would be blocked as well.
  const auto hp = shell::hid::protection(headset, 0x0B0E, 1);
  EXPECT_FALSE(hp.is_blocked(Direction::Input, 2));
  // Here the blocked output report is dropped from the record, whereas a keyboard's blocked
  // reports stay listed in theirs.
  EXPECT_EQ(shell::hid::collections_json(headset, hp)[0]["outputReports"], Json::array());
  const auto other = shell::hid::protection(headset, 0x0B0F, 1);
  EXPECT_FALSE(other.is_blocked(Direction::Output, 2)) << "another maker's collection is open";
  EXPECT_TRUE(hp.is_blocked(Direction::Output, 2));
}

TEST(HidDescriptorCorpus, ACollectionGivesTheFlattenedItemsOfEachReportInIt) {
  const Descriptor d = parse(corpus::kResolutionMultiplierMouse);
  const Json page = shell::hid::collections_json(d, shell::hid::protection(d, 1, 1));
  ASSERT_EQ(page.size(), 1u);
  const Json& top = page[0];
  // Report 17 runs through every level; the top level interleaves all its items.
  EXPECT_EQ(top["inputReports"], Json::parse(R"([{"reportId":17,"items":[0,1,2,3,4,7,8]}])"));
  // The table keeps descriptor order across directions, so the two feature fields sit at 5 and 6
  // in the middle of the input fields, which explains the gap in report 17's list.
  EXPECT_EQ(top["featureReports"], Json::parse(R"([{"reportId":18,"items":[5,6]}])"));
  // Walks from the application through the logical and physical collections to the innermost
  // logical one, which holds the wheel. Only input item 7 lies in it; the horizontal one, item 8,
  // appears again one level up.
  const Json& inner = top["children"][0]["children"][0]["children"][0];
  EXPECT_EQ(inner["type"], 2);
  EXPECT_EQ(inner["inputReports"], Json::parse(R"([{"reportId":17,"items":[7]}])"));
  EXPECT_EQ(inner["featureReports"], Json::parse(R"([{"reportId":18,"items":[5,6]}])"));
  EXPECT_EQ(top["children"][0]["children"][0]["inputReports"][0]["items"], Json::parse("[0,1,2,3,4,7,8]"));

  const Json& multiplier = top["itemTable"][5];
  // The comparison is with the whole object, so a member added, dropped or renamed fails the test.
  // Usage 65608 is 0x10048, and hasPreferredState and isLinear are true because their flag bits
  // are 0.
  EXPECT_EQ(multiplier, Json::parse(R"({
      "isAbsolute": true, "isArray": false, "isBufferedBytes": false, "isConstant": false, "isLinear": true,
      "isRange": false, "isVolatile": false, "hasNull": false, "hasPreferredState": true, "wrap": false,
      "usages": [65608], "reportSize": 2, "reportCount": 1, "unitExponent": 0, "unitSystem": "none",
      "unitFactorLengthExponent": 0, "unitFactorMassExponent": 0, "unitFactorTimeExponent": 0,
      "unitFactorTemperatureExponent": 0, "unitFactorCurrentExponent": 0, "unitFactorLuminousIntensityExponent": 0,
      "logicalMinimum": 0, "logicalMaximum": 1, "physicalMinimum": 1, "physicalMaximum": 4, "strings": []})"));
  // A range has its bounds and no usages; an item without usages has neither.
  EXPECT_EQ(top["itemTable"][0]["usageMinimum"], 0x90001);
  EXPECT_EQ(top["itemTable"][0]["usageMaximum"], 0x90003);
  EXPECT_FALSE(top["itemTable"][0].contains("usages"));
  EXPECT_FALSE(top["itemTable"][1].contains("usages"));
  EXPECT_FALSE(top["itemTable"][1].contains("usageMinimum"));
  // Flags 01 have the constant bit set, which marks this field as padding.
  EXPECT_TRUE(top["itemTable"][1]["isConstant"]);
  // Flags 06 have the relative bit set, so the field reports movement and not a position.
  EXPECT_TRUE(top["itemTable"][4]["isAbsolute"] == false);
}

TEST(HidDescriptorCorpus, UnitsAreDecodedAsTheStandardSays) {
  struct Unit {
    Bytes globals;
    const char* expected;  // system, exponent, then length mass time temperature current luminous
  };
  // A unit is read in nibbles from the lowest: the system, then length, mass, time, temperature,
  // current and luminous intensity, each a signed 4-bit exponent. 0xE111 is system 1, length 1,
  // mass 1 and time 0xE, which is -2. The unit exponent item uses the same coding, so 0x0D is -3
  // and 0x0C is -4, while 7 stays positive.
  const Unit cases[] = {
      {{0x65, 0x11, 0x55, 0x0D}, "si-linear -3 1 0 0 0 0 0"},                          // centimetres, 10^-3
      {{0x67, 0x11, 0xE1, 0x00, 0x00, 0x55, 0x0C}, "si-linear -4 1 1 -2 0 0 0"},       // g cm / s^2, 10^-4
      {{0x65, 0x14}, "english-rotation 0 1 0 0 0 0 0"},                                // degrees
      {{0x67, 0xE1, 0x00, 0x00, 0x01}, "si-linear 0 -2 0 0 0 0 1"},                    // candela per cm^2
      {{0x65, 0x02}, "si-rotation 0 0 0 0 0 0 0"},
      {{0x65, 0x03}, "english-linear 0 0 0 0 0 0 0"},
      {{0x65, 0x0F}, "vendor-defined 0 0 0 0 0 0 0"},
      {{0x65, 0x07}, "reserved 0 0 0 0 0 0 0"},
      {{0x67, 0x00, 0x00, 0x00, 0x00, 0x55, 0x07}, "none 7 0 0 0 0 0 0"},
  };
  for (const auto& c : cases) {
    // The unit items go between the report size and the Input item, because a global item affects
    // just the main items that come after it.
    Bytes bytes = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x01};
    bytes.insert(bytes.end(), c.globals.begin(), c.globals.end());
    bytes.insert(bytes.end(), {0x81, 0x02, 0xC0});
    const Descriptor d = parse(bytes);
    const Json item = shell::hid::collections_json(d, shell::hid::protection(d, 1, 1))[0]["itemTable"][0];
    std::ostringstream got;
    got << item["unitSystem"].get<std::string>() << ' ' << item["unitExponent"];
    // Builds the member names in the order of the expected text, so a swapped pair of exponents
    // shows up as a mismatch.
    for (const char* k : {"Length", "Mass", "Time", "Temperature", "Current", "LuminousIntensity"})
      got << ' ' << item[std::string("unitFactor") + k + "Exponent"];
    EXPECT_EQ(got.str(), c.expected) << shell::hid::to_hex(c.globals);
  }
}

TEST(HidDescriptorRules, WhatTheKernelTakesIsTakenAndWhatItSkippedIsSaidOnce) {
  struct Lenient {
    const char* what;
    Bytes bytes;
    const char* outline;
    const char* sizes;
    const char* notice;
  };
  // Positions in a notice count from byte 0. The first case has zero bytes at 7, 15 and 16, so
  // three are counted and the first is named. 0xD1 carries one data byte, which is skipped with
  // it; otherwise 0x05 would be read as the start of an item. The two-byte collection type is
  // 0x0102, of which the low byte 2 is kept.
  const Lenient cases[] = {
      {"zero bytes inside and after", {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x00, 0x75, 0x08, 0x95, 0x02, 0x81, 0x02, 0xC0, 0x00, 0x00},
       "ff00:1/1 i0", "i0=2", "skipped 3 reserved or unknown items, the first reserved main item 0x00 at byte 7"},
      {"a reserved item type", {0xA1, 0x01, 0x0C, 0x75, 0x08, 0x95, 0x01, 0x81, 0x02, 0xC0}, "0:0/1 i0", "i0=1",
       "skipped reserved item 0x0c at byte 2"},
      {"an unknown main item with data", {0xA1, 0x01, 0xD1, 0x05, 0xC0}, "0:0/1", "", "skipped reserved main item 0xd1 at byte 2"},
      {"a collection type in two bytes", {0xA2, 0x02, 0x01, 0xC0}, "0:0/2", "", ""},
      // Report 0 of a numbered device: the items before the first Report ID.
      {"items before the first report id",
       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x03, 0x91, 0x02, 0x85, 0x05, 0x95, 0x02, 0x91, 0x02, 0x81, 0x02, 0xC0},
       "ff00:1/1 i5 o0,5", "i5=2 o0=3 o5=2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto parsed = shell::hid::parse_descriptor(c.bytes);
    ASSERT_TRUE(parsed.descriptor) << parsed.error;
    EXPECT_EQ(outline(parsed.descriptor->collections), c.outline);
    EXPECT_EQ(sizes(*parsed.descriptor), c.sizes);
    EXPECT_EQ(parsed.notice, c.notice);
  }
  // Report 0 of a numbered device goes out with id byte 0; its other reports with theirs.
  const Descriptor mixed = parse(cases[4].bytes);
  // A Report ID anywhere makes the device numbered, even though the first Output item comes before
  // it and lands in report 0.
  EXPECT_TRUE(mixed.numbered);
  EXPECT_EQ(shell::hid::frame_report(mixed, Direction::Output, 0, {1, 2, 3}).bytes, (Bytes{0, 1, 2, 3}));
  EXPECT_EQ(shell::hid::frame_report(mixed, Direction::Output, 5, {9}).bytes, (Bytes{5, 9}));
  // Report 0 is 3 bytes here, from the three 8-bit fields ahead of the Report ID, so a fourth byte
  // is refused.
  EXPECT_FALSE(shell::hid::frame_report(mixed, Direction::Output, 0, {1, 2, 3, 4}).bytes);

  // The bound: 4096 bytes are read, one more is refused without being read.
  Bytes largest;
  while (largest.size() + 3 <= shell::hid::kMaxDescriptorBytes) largest.insert(largest.end(), {0xA1, 0x01, 0xC0});
  // 1365 collections of 3 bytes make 4095 bytes, and the zero byte that fills the last place is
  // skipped as a reserved item. The length is then exactly the bound, with nothing else wrong.
  largest.resize(shell::hid::kMaxDescriptorBytes, 0x00);
  const auto at_bound = shell::hid::parse_descriptor(largest);
  ASSERT_TRUE(at_bound.descriptor) << at_bound.error;
  EXPECT_EQ(at_bound.descriptor->collections.size(), 1365u);
  largest.push_back(0x00);
  EXPECT_NE(shell::hid::parse_descriptor(largest).error.find("4097 bytes, more than the 4096"), std::string::npos);
}

TEST(HidDescriptorRules, AZeroByteFeatureReportIsAReportOfItsOwn) {
  // Feature reports as a pen tablet declares them: one of no bytes beside longer ones.
  const Bytes tablet = {0x06, 0x0D, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x02, 0x95, 0x00, 0x09, 0x01, 0xB1, 0x02,
                        0x85, 0x03, 0x95, 0x10, 0x09, 0x02, 0xB1, 0x02, 0x85, 0x04, 0x95, 0x04, 0x09, 0x03, 0xB1, 0x02, 0xC0};
  const Descriptor d = parse(tablet);
  // Report 2 has a Report Count of 0 and so no bits, yet it has to keep its entry. If it were
  // dropped for being empty, frame_report below would refuse id 2 as unknown.
  EXPECT_EQ(sizes(d), "f2=0 f3=16 f4=4");
  EXPECT_EQ(d.largest(Direction::Feature), 16u);
  // A direction without reports gives 0 as its largest size.
  EXPECT_EQ(d.largest(Direction::Input), 0u);
  // With no data the frame is the id byte alone.
  EXPECT_EQ(shell::hid::frame_report(d, Direction::Feature, 2, {}).bytes, (Bytes{2}));
}

// Every report of the records names items its top-level collection's table has, in order.
void check_records(const Json& collection, std::size_t table_size) {
  for (const char* list : {"inputReports", "outputReports", "featureReports"})
    for (const auto& report : collection[list]) {
      // Starting at -1 lets index 0 pass the first comparison. The indexes must rise strictly, so
      // a report that names the same item twice fails too.
      std::int64_t last = -1;
      for (const auto& index : report["items"]) {
        ASSERT_TRUE(index.is_number_integer());
        EXPECT_GT(index.get<std::int64_t>(), last);
        EXPECT_LT(index.get<std::size_t>(), table_size);
        last = index.get<std::int64_t>();
      }
    }
  // The table exists once, on the top-level collection, so its size is handed down unchanged and
  // the children at any depth are checked against it.
  for (const auto& child : collection["children"]) check_records(child, table_size);
}

TEST(HidDescriptorRules, DamagedRealDescriptorsGiveConsistentRecordsOrAReason) {
  for (const Bytes* bytes : {&corpus::kResolutionMultiplierMouse, &corpus::kWirelessMouseDongle, &corpus::kIteKeyboard}) {
    for (std::size_t at = 0; at < bytes->size(); ++at)
      for (int bit = 0; bit < 8; ++bit) {
        Bytes damaged = *bytes;
        // Flips one bit of one byte at a time, so each descriptor gives eight variants per byte.
        // Starting from real descriptors gets much further into the parser than random bytes do.
        damaged[at] ^= static_cast<std::uint8_t>(1 << bit);
        const auto parsed = shell::hid::parse_descriptor(damaged);
        ASSERT_EQ(!parsed.descriptor, !parsed.error.empty());
        // A refusal with a reason is a fine result for a damaged descriptor; the checks on the
        // records apply to the ones that still parse.
        if (!parsed.descriptor) continue;
        const Json page = shell::hid::collections_json(*parsed.descriptor, shell::hid::protection(*parsed.descriptor, 1, 1));
        // Each top-level collection is checked against its own table, since item numbers do not
        // carry over from one to the next.
        for (const auto& top : page) check_records(top, top["itemTable"].size());
      }
  }
}

}  // namespace
