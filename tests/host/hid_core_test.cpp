// The platform-free WebHID parts: the report-descriptor parser over fixture descriptors (the
// virtual R5's, shared with the socket server, and a few of other devices), filters, the id
// byte on the wire, hex.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "hid_core.h"

namespace {

using shell::hid::Bytes;
using shell::hid::Collection;
using shell::hid::Descriptor;
using shell::hid::Direction;
using shell::hid::Json;

// One descriptor of testing/hid-socket/descriptors.json: the hex pairs that lead each line.
Bytes shared_descriptor(const std::string& name) {
  // HID_DESCRIPTORS has to be defined at compile time as the path of the shared table. If that
  // file cannot be opened the stream reads as empty text, and Json::parse throws on it, so the
  // calling test fails here instead of going on with an empty descriptor.
  std::ifstream in(HID_DESCRIPTORS);
  const Json table = Json::parse(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  Bytes out;
  for (const auto& line : table.at(name)) {
    std::istringstream words(line.get<std::string>());
    std::string word;
    // Reading a line ends at its first word that is not exactly two hex digits, so a note may
    // follow the bytes: "91 02 Output" gives 0x91 and 0x02. A note must not open with a two-letter
    // word made of hex digits, such as "be", because that would be taken as one more byte.
    while (words >> word && word.size() == 2 && std::isxdigit(word[0]) && std::isxdigit(word[1]))
      out.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
  }
  return out;
}

// A keyboard that numbers its reports: keys (id 1, 8 bytes in, 1 byte of LEDs out) and a
// consumer-control collection (id 2, 2 bytes in), with a feature report (id 3).
const Bytes kKeyboard = {
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,        // Generic Desktop, Keyboard, Application
    0x85, 0x01,                                // Report ID 1
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,        // Keyboard page, usages E0..E7
    0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02,  // 8 modifier bits in
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,        // reserved byte in
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,  // 5 LED bits out
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,        // 3 padding bits out
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65, 0x81, 0x00,  // 6 keys in
    0x85, 0x03, 0x06, 0x00, 0xFF, 0x09, 0x01, 0x75, 0x08, 0x95, 0x10, 0xB1, 0x02,  // feature id 3, 16 bytes
    0xC0,
    0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01,        // Consumer, Consumer Control, Application
    0x85, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x03, 0x19, 0x00, 0x2A, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x01, 0x81, 0x00,
    0xC0,
};

// Nested collections: an application with two logical children, each carrying its own report,
// a Push/Pop pair, a four-byte usage that names its own page, and a long item to skip.
const Bytes kNested = {
    0x06, 0x00, 0xFF, 0x0B, 0x05, 0x00, 0xA0, 0xFF,  // Usage (0xFFA0:0005): the page is in the usage
    0xA1, 0x01,                                      // Collection (Application)
    0xFE, 0x02, 0x10, 0xAA, 0xBB,                    //   long item, two data bytes: skipped
    0x85, 0x07, 0x75, 0x08, 0x95, 0x04,              //   Report ID 7, 4 bytes
    0xA4,                                            //   Push
    0x09, 0x20, 0xA1, 0x02,                          //   Usage 0x20, Collection (Logical)
    0x09, 0x21, 0x81, 0x02,                          //     Input: 4 bytes under id 7
    0xC0,                                            //   End Collection
    0x95, 0x09,                                      //   Report Count 9 ...
    0xB4,                                            //   Pop: ... undone, back to 4
    0x85, 0x08,                                      //   Report ID 8
    0x09, 0x30, 0xA1, 0x02,                          //   Usage 0x30, Collection (Logical)
    0x09, 0x31, 0x91, 0x02,                          //     Output: 4 bytes under id 8
    0xC0,
    0xC0,
};

// Gives a braced list its type. EXPECT_EQ is a macro over templates and cannot deduce one from a
// bare {7}, while ids({7}) is a vector holding the single byte 7.
std::vector<std::uint8_t> ids(const std::vector<std::uint8_t>& v) { return v; }

// Pins both shared fixtures, the unnumbered command interface and the numbered update interface.
// The filter, framing and mutation tests below build on these same two descriptors, so a change to
// the shared table shows up here first.
TEST(HidDescriptor, TheVirtualMouseInterfacesParseAsTheR5Has) {
  const auto command = shell::hid::parse_descriptor(shared_descriptor("r5-command"));
  ASSERT_TRUE(command.descriptor) << command.error;
  const Descriptor& c = *command.descriptor;
  EXPECT_FALSE(c.numbered);
  ASSERT_EQ(c.collections.size(), 2u);
  EXPECT_EQ(c.collections[0].usage_page, 0x01);
  EXPECT_EQ(c.collections[0].usage, 0x02);
  // The collection type is the data byte of the Collection item: 1 is Application, 0 is Physical,
  // 2 is Logical.
  EXPECT_EQ(c.collections[0].type, 1);
  ASSERT_EQ(c.collections[0].children.size(), 1u);
  EXPECT_EQ(c.collections[0].children[0].usage, 0x01);
  EXPECT_EQ(c.collections[0].children[0].type, 0);
  EXPECT_EQ(c.collections[1].usage_page, 0xFF01);
  EXPECT_EQ(c.collections[1].usage, 0x10);
  // A descriptor without any Report ID item files its reports under id 0, so code that looks
  // reports up by id works the same for both kinds of device.
  EXPECT_EQ(c.collections[1].input_ids, ids({0}));
  EXPECT_EQ(c.collections[1].output_ids, ids({0}));
  // Sizes count data bytes and leave out the id byte. The extra parentheses keep the commas of the
  // map type from splitting the macro's arguments.
  EXPECT_EQ(c.input_bytes, (std::map<std::uint8_t, std::uint32_t>{{0, 64}}));
  EXPECT_EQ(c.output_bytes, (std::map<std::uint8_t, std::uint32_t>{{0, 64}}));
  EXPECT_TRUE(c.feature_bytes.empty());

  const auto update = shell::hid::parse_descriptor(shared_descriptor("r5-update"));
  ASSERT_TRUE(update.descriptor) << update.error;
  const Descriptor& u = *update.descriptor;
  EXPECT_TRUE(u.numbered);
  ASSERT_EQ(u.collections.size(), 1u);
  EXPECT_EQ(u.collections[0].usage_page, 0xFF06);
  EXPECT_EQ(u.collections[0].usage, 0x02);
  EXPECT_EQ(u.collections[0].input_ids, ids({11}));
  // 63 data bytes plus the id byte 11 make 64 bytes on the wire, the same number as the data of
  // the unnumbered command report.
  EXPECT_EQ(u.input_bytes, (std::map<std::uint8_t, std::uint32_t>{{11, 63}}));
  EXPECT_EQ(u.output_bytes, (std::map<std::uint8_t, std::uint32_t>{{11, 63}}));
}

// Report sizes add up over the Input, Output and Feature items that share an id and a direction,
// whatever usage page they sit on.
TEST(HidDescriptor, AKeyboardWithReportIdsHasItsSizesPerIdAndDirection) {
  const auto parsed = shell::hid::parse_descriptor(kKeyboard);
  ASSERT_TRUE(parsed.descriptor) << parsed.error;
  const Descriptor& d = *parsed.descriptor;
  EXPECT_TRUE(d.numbered);
  ASSERT_EQ(d.collections.size(), 2u);
  EXPECT_EQ(d.collections[0].usage, 0x06);
  EXPECT_EQ(d.collections[0].input_ids, ids({1}));
  EXPECT_EQ(d.collections[0].output_ids, ids({1}));
  EXPECT_EQ(d.collections[0].feature_ids, ids({3}));
  EXPECT_EQ(d.collections[1].usage_page, 0x0C);
  EXPECT_EQ(d.collections[1].input_ids, ids({2}));
  // Report 1 in is 8 modifier bits, 8 reserved bits and 6 keys of 8 bits, 64 bits or 8 bytes.
  // Padding counts towards the size. Report 2 is one field of 16 bits, so 2 bytes.
  EXPECT_EQ(d.input_bytes, (std::map<std::uint8_t, std::uint32_t>{{1, 8}, {2, 2}}));
  // 5 LED bits and 3 padding bits fill exactly one byte.
  EXPECT_EQ(d.output_bytes, (std::map<std::uint8_t, std::uint32_t>{{1, 1}}));
  EXPECT_EQ(d.feature_bytes, (std::map<std::uint8_t, std::uint32_t>{{3, 16}}));
}

TEST(HidDescriptor, NestedCollectionsKeepTheirReportsAndPopRestoresTheGlobals) {
  const auto parsed = shell::hid::parse_descriptor(kNested);
  ASSERT_TRUE(parsed.descriptor) << parsed.error;
  const Descriptor& d = *parsed.descriptor;
  ASSERT_EQ(d.collections.size(), 1u);
  const Collection& top = d.collections[0];
  // The four-byte usage carries its page in the upper half, 0xFFA0, which wins over the global
  // page 0xFF00 set just before it. That override lasts for this one usage: the children below are
  // back on 0xFF00.
  EXPECT_EQ(top.usage_page, 0xFFA0);
  EXPECT_EQ(top.usage, 0x05);
  // A collection lists the reports of its nested collections too.
  EXPECT_EQ(top.input_ids, ids({7}));
  EXPECT_EQ(top.output_ids, ids({8}));
  ASSERT_EQ(top.children.size(), 2u);
  EXPECT_EQ(top.children[0].usage_page, 0xFF00);
  EXPECT_EQ(top.children[0].usage, 0x20);
  EXPECT_EQ(top.children[0].type, 2);
  EXPECT_EQ(top.children[0].input_ids, ids({7}));
  EXPECT_EQ(top.children[1].output_ids, ids({8}));
  // Both reports are 4 fields of 8 bits. The Report Count of 9 set between the two children would
  // make report 8 nine bytes long if Pop did not bring back the 4 saved by Push.
  EXPECT_EQ(d.input_bytes, (std::map<std::uint8_t, std::uint32_t>{{7, 4}}));
  EXPECT_EQ(d.output_bytes, (std::map<std::uint8_t, std::uint32_t>{{8, 4}}));

  // The numbers in "items" are positions in the itemTable of the top-level collection. A parent
  // and its child therefore name the same item by the same number, 0 for the input and 1 for the
  // output.
  const Json page = shell::hid::collections_json(d, shell::hid::protection(d, 1, 2));
  EXPECT_EQ(page[0]["usagePage"], 0xFFA0);
  EXPECT_EQ(page[0]["inputReports"], Json::parse(R"([{"reportId":7,"items":[0]}])"));
  EXPECT_EQ(page[0]["children"][0]["inputReports"], Json::parse(R"([{"reportId":7,"items":[0]}])"));
  EXPECT_EQ(page[0]["children"][1]["outputReports"], Json::parse(R"([{"reportId":8,"items":[1]}])"));
  EXPECT_EQ(page[0]["featureReports"], Json::array());
  EXPECT_EQ(page[0]["itemTable"].size(), 2u);
  // A usage reaches the page as one 32-bit number with the usage page in the upper 16 bits: 0xFF00
  // and 0x31 give 0xFF000031, which is 4278190129.
  EXPECT_EQ(page[0]["itemTable"][1]["usages"], Json::parse("[4278190129]")) << "0xFF00:0031";
}

TEST(HidDescriptor, MalformedDescriptorsAreRefusedWithAReason) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  Bytes truncated = shared_descriptor("r5-command");
  truncated.resize(truncated.size() - 2);  // cuts "91 02 c0" inside the output item
  // The low two bits of an item's first byte give its data length, and 3 means four bytes. So 0x27
  // with a single byte behind it is cut short. The absurd report asks for 65535 fields of 65535
  // bits. The 4097 bytes of 0xC0 would also fail as an end without a collection, so getting the
  // length as the reason shows that the length is checked first.
  const Case cases[] = {
      {"empty", {}, "empty"},
      {"an item running past the end", truncated, "runs past the end"},
      {"a four-byte item cut short", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x27, 0xFF}, "runs past the end"},
      {"a long item cut short", {0xA1, 0x01, 0xFE, 0x05, 0x00, 0x01}, "long item truncated"},
      {"an end without a collection", {0x05, 0x01, 0xC0}, "without a collection"},
      {"a collection never closed", {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xA1, 0x00, 0xC0}, "not closed"},
      {"report id 0", {0xA1, 0x01, 0x85, 0x00, 0xC0}, "report id 0"},
      {"a pop without a push", {0xA1, 0x01, 0xB4, 0xC0}, "pop without push"},
      {"no collection at all", {0x75, 0x08, 0x95, 0x01, 0x81, 0x02}, "no top-level collection"},
      {"an absurd report", {0xA1, 0x01, 0x77, 0xFF, 0xFF, 0x00, 0x00, 0x97, 0xFF, 0xFF, 0x00, 0x00, 0x81, 0x02, 0xC0}, "too large"},
      {"a descriptor over 4096 bytes", Bytes(4097, 0xC0), "more than the 4096"},
  };
  for (const auto& c : cases) {
    const auto r = shell::hid::parse_descriptor(c.bytes);
    EXPECT_FALSE(r.descriptor) << c.what;
    // The reason is matched as a part of the error, which leaves the parser free to add details
    // such as a byte position around it.
    EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
  }
}

TEST(HidDescriptor, RandomBytesNeverCrashTheParser) {
  // The seed is fixed and mt19937 gives the same sequence on every platform, so a failing round
  // can be repeated. Lengths run from 0 to 95 bytes, the empty descriptor included.
  std::mt19937 random(2024);
  std::size_t accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    Bytes bytes(random() % 96);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    const auto r = shell::hid::parse_descriptor(bytes);
    // A result has either a descriptor or an error text, not both and not neither. Callers can
    // then test the descriptor alone and rely on finding a reason when it is absent.
    EXPECT_EQ(!r.descriptor, !r.error.empty());
    if (r.descriptor) ++accepted;
  }
  // Mutations of a good descriptor: cut anywhere, one byte flipped anywhere.
  const Bytes good = shared_descriptor("r5-update");
  // Refusing every proper prefix holds because this descriptor has one top-level collection, which
  // stays open until the last byte. The r5-command fixture would not do here: it has two, and a
  // cut right after the first one leaves a complete descriptor.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(shell::hid::parse_descriptor(b).descriptor) << "cut at " << cut;
    // The cut position doubles as the place of the flipped bit. No outcome is expected of these
    // parses, since a flipped bit may still leave a valid descriptor; they only have to return.
    for (int bit = 0; bit < 8; ++bit) {
      Bytes flipped = good;
      flipped[cut] ^= static_cast<std::uint8_t>(1 << bit);
      (void)shell::hid::parse_descriptor(flipped);
    }
  }
  // The number of accepted descriptors goes into the message and is not checked, as it depends on
  // what the random bytes happen to form.
  SUCCEED() << accepted << " random descriptors parsed";
}

TEST(HidFilter, MatchesIdsAndTopLevelUsages) {
  const auto parsed = shell::hid::parse_descriptor(shared_descriptor("r5-command"));
  ASSERT_TRUE(parsed.descriptor);
  const auto& top = parsed.descriptor->collections;
  struct Case {
    const char* filter;
    bool match;
  };
  // The device under test is 0xA8A4:0x2255, in decimal 43172:8789, and its top-level usages are
  // 1:2 and 0xFF01:0x10, in decimal 65281:16. Members given together must all match. Page 65286
  // belongs to the other interface, r5-update, so it finds nothing here.
  const Case cases[] = {
      {R"({"vendorId":43172})", true},
      {R"({"vendorId":4338084})", false},  // an unsigned long: 0x4236A4 is not 0xA8A4
      {R"({"vendorId":43173})", false},
      {R"({"vendorId":43172,"productId":8789})", true},
      {R"({"vendorId":43172,"productId":8790})", false},
      {R"({"usagePage":65281,"usage":16})", true},
      {R"({"usagePage":65281})", true},
      {R"({"usagePage":65281,"usage":2})", false},  // the usages must meet in one collection
      {R"({"usagePage":1,"usage":1})", false},      // the pointer is a child, not top level
      {R"({"usagePage":65286,"usage":2})", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto filters = shell::hid::parse_filters(Json::array({Json::parse(c.filter)}), &error);
    ASSERT_TRUE(filters) << c.filter << ": " << error;
    EXPECT_EQ(shell::hid::matches((*filters)[0], 0xA8A4, 0x2255, top), c.match) << c.filter;
  }
  // An empty list of filters lets any device through, here one whose ids 1 and 2 match nothing
  // above.
  EXPECT_TRUE(shell::hid::matches_any({}, 1, 2, top));
}

TEST(HidFilter, RefusesTheFiltersBrowsersRefuse) {
  // The refusals cover the shape (not an array, or an entry that is not an object), a usage
  // without its usagePage, a productId without its vendorId, and values that are out of range or
  // no whole number. A vendorId may take 32 bits, so 4294967296 is the first one too large; a
  // productId takes 16, so 65536 is.
  const char* bad[] = {
      R"(null)", R"({"filters":[]})", R"([1])", R"([{"usage":16}])", R"([{"productId":1}])",
      R"([{"vendorId":-1}])", R"([{"vendorId":4294967296}])", R"([{"productId":65536,"vendorId":1}])",
      R"([{"vendorId":"a8a4"}])", R"([{"usagePage":1.5}])",
      R"([{}])", R"([{"vendorId":null}])",  // the standard's empty filter
  };
  for (const char* f : bad) {
    std::string error;
    EXPECT_FALSE(shell::hid::parse_filters(Json::parse(f), &error)) << f;
    EXPECT_FALSE(error.empty()) << f;
  }
  std::string error;
  const auto ok = shell::hid::parse_filters(Json::parse(R"([{"vendorId":1,"productId":2,"usagePage":3,"usage":4},{"vendorId":0}])"), &error);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(ok->size(), 2u);
  // The member is optional, so a 0 that was given must stay distinct from a missing one. Otherwise
  // {"vendorId":0} would look like the empty filter that is refused above.
  EXPECT_EQ(*(*ok)[1].vendor_id, 0u) << "a member given as 0 is present";
}

TEST(HidFraming, TheIdByteGoesFirstOnlyAsTheDescriptorSays) {
  // Both descriptors are held by value for the whole test, because the table of refusals below
  // keeps pointers to them.
  const auto command = *shell::hid::parse_descriptor(shared_descriptor("r5-command")).descriptor;
  const auto update = *shell::hid::parse_descriptor(shared_descriptor("r5-update")).descriptor;
  const Bytes frame = {0x55, 0x0F, 0x01};

  auto framed = shell::hid::frame_report(command, Direction::Output, 0, frame);
  ASSERT_TRUE(framed.bytes) << framed.error;
  EXPECT_EQ(*framed.bytes, (Bytes{0x00, 0x55, 0x0F, 0x01}));  // 0 first, then not padded
  framed = shell::hid::frame_report(update, Direction::Output, 11, frame);
  ASSERT_TRUE(framed.bytes) << framed.error;
  EXPECT_EQ(*framed.bytes, (Bytes{0x0B, 0x55, 0x0F, 0x01}));

  struct Refused {
    const Descriptor* d;
    Direction dir;
    std::uint8_t id;
    std::size_t size;
    const char* reason;
  };
  // The limit is checked against the data without the id byte: 64 for the command interface, 63
  // for the numbered one. An id other than 0 on an unnumbered device and id 0 on a device that has
  // no such report are refused with different reasons.
  const Refused refused[] = {
      {&command, Direction::Output, 0, 65, "at most 64 bytes, not 65"},
      {&command, Direction::Output, 5, 4, "does not use report ids"},
      {&command, Direction::Feature, 0, 1, "no feature report"},
      {&update, Direction::Output, 0, 4, "no output report with id 0"},
      {&update, Direction::Output, 11, 64, "at most 63 bytes, not 64"},
  };
  for (const auto& r : refused) {
    const auto f = shell::hid::frame_report(*r.d, r.dir, r.id, Bytes(r.size, 1));
    EXPECT_FALSE(f.bytes) << r.reason;
    EXPECT_NE(f.error.find(r.reason), std::string::npos) << f.error;
  }
  // Exactly 64 bytes still pass, the other side of the 65 refused in the table.
  EXPECT_TRUE(shell::hid::frame_report(command, Direction::Output, 0, Bytes(64, 1)).bytes);

  // Incoming reports are not the mirror of outgoing ones. An unnumbered device sends no id byte,
  // so nothing is stripped and 0xAA stays in the data, although frame_report does put a 0 in front
  // on the way out.
  auto split = shell::hid::split_input(command, {0xAA, 0x0E, 0x00});
  EXPECT_TRUE(split.ok);
  EXPECT_EQ(split.report_id, 0);
  EXPECT_EQ(split.data, (Bytes{0xAA, 0x0E, 0x00}));
  // For a numbered device exactly one byte is taken off as the id. The second 0x0B is data that
  // happens to equal the id and has to survive.
  split = shell::hid::split_input(update, {0x0B, 0x0B, 0x01});
  EXPECT_TRUE(split.ok);
  EXPECT_EQ(split.report_id, 11);
  EXPECT_EQ(split.data, (Bytes{0x0B, 0x01}));
  // A numbered report needs at least its id byte, so an input of no bytes cannot be split.
  EXPECT_FALSE(shell::hid::split_input(update, {}).ok);
}

TEST(HidHex, RoundTripsAndRefusesWhatIsNotHex) {
  // Holds every byte value once, so the round trip covers both hex digits in full, including
  // values below 0x10 that need a leading zero.
  const Bytes all = [] {
    Bytes b(256);
    for (int i = 0; i < 256; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    return b;
  }();
  EXPECT_EQ(shell::hid::from_hex(shell::hid::to_hex(all)), all);
  EXPECT_EQ(shell::hid::to_hex({0x0A, 0xFF}), "0aff");
  EXPECT_EQ(shell::hid::from_hex("0AfF"), (Bytes{0x0A, 0xFF}));
  EXPECT_EQ(shell::hid::from_hex(""), Bytes{});
  // An odd length, a wrong digit in either place and a space at either end are refused outright;
  // nothing is trimmed or decoded in part.
  for (const char* bad : {"0", "0g", "zz", "0a ", " 0a"}) EXPECT_FALSE(shell::hid::from_hex(bad)) << bad;
}

}  // namespace
