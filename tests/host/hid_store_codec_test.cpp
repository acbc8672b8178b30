// The grants file and the line codec of the tests' HID socket.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "hid_grants.h"
#include "hid_socket_codec.h"
#include "temp_dir.h"

namespace {

using shell::hid::GrantKey;
using shell::hid::GrantStore;
namespace wire = shell::hid::wire;
namespace fs = std::filesystem;

const std::string kOrigin = "vornax://localhost";

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(HidGrants, PersistAcrossRunsAndForgetByDeviceKey) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/app/hid-grants.json";  // the folder is made on first write
  const GrantKey with_serial{0xA8A4, 0x2255, "SN-1", "R5 Wired"};
  const GrantKey named{0xA8A5, 0x2255, "", "R5 Receiver"};
  {
    GrantStore store(path);
    EXPECT_TRUE(store.notice.empty());
    EXPECT_FALSE(store.granted(kOrigin, with_serial));
    store.grant(kOrigin, with_serial);
    store.grant(kOrigin, named);
    store.grant(kOrigin, named);  // once is enough
    EXPECT_TRUE(store.notice.empty()) << store.notice;
  }
  GrantStore again(path);
  EXPECT_TRUE(again.granted(kOrigin, with_serial));
  EXPECT_TRUE(again.granted(kOrigin, named));
  EXPECT_FALSE(again.granted("vornax://other", named)) << "grants belong to one origin";
  // A serial number names the device whatever its product name; without one the name does.
  EXPECT_TRUE(again.granted(kOrigin, {0xA8A4, 0x2255, "SN-1", "renamed"}));
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A4, 0x2255, "SN-2", "R5 Wired"}));
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A5, 0x2255, "", "Other"}));
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A5, 0x2266, "", "R5 Receiver"}));

  again.forget(kOrigin, named);
  EXPECT_FALSE(again.granted(kOrigin, named));
  GrantStore third(path);
  EXPECT_FALSE(third.granted(kOrigin, named));
  EXPECT_TRUE(third.granted(kOrigin, with_serial));
  struct stat st {};
  ASSERT_EQ(stat((dir.path + "/app").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder made for the file is private";
}

TEST(HidGrants, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/hid-grants.json";
  const char* damaged[] = {
      R"({"version":1,"grants":[{"origin":)",
      R"({"version":2,"grants":[]})",
      R"({"version":1,"grants":[{"origin":"vornax://localhost","vendorId":70000,"productId":1,"serial":"","productName":"x"}]})",
      R"([1,2,3])",
  };
  int n = 0;
  for (const char* text : damaged) {
    std::ofstream(path) << text;
    GrantStore store(path);
    const std::string aside = n == 0 ? path + ".corrupt" : path + ".corrupt-" + std::to_string(n + 1);
    EXPECT_NE(store.notice.find("is damaged; it was kept as " + aside), std::string::npos) << store.notice;
    EXPECT_EQ(read_all(aside), text) << "an earlier damaged file is never overwritten";
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(store.granted(kOrigin, {1, 1, "", "x"}));
    ++n;
  }
  // The store works on from empty: the next grant writes a good file.
  GrantStore store(path);
  store.grant(kOrigin, {1, 2, "", "x"});
  EXPECT_TRUE(GrantStore(path).granted(kOrigin, {1, 2, "", "x"}));
}

TEST(HidGrants, AFailedWriteKeepsTheOldFileAndTheGrantForThisRun) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/hid-grants.json";
  GrantStore store(path);
  store.grant(kOrigin, {1, 1, "", "a"});
  const std::string before = read_all(path);
  fs::create_directory(path + ".tmp");  // the write beside the file cannot be made
  store.grant(kOrigin, {2, 2, "", "b"});
  EXPECT_NE(store.notice.find("could not be written"), std::string::npos) << store.notice;
  EXPECT_TRUE(store.granted(kOrigin, {2, 2, "", "b"}));
  EXPECT_EQ(read_all(path), before);
}

TEST(HidSocketCodec, ReadsEveryDeviceSideMessage) {
  std::string why;
  auto attach = wire::parse_line(
      R"({"type":"attach","id":"d1","vendorId":43172,"productId":8789,"productName":"R5 Wired","serial":"","physical":"p1","descriptor":"0501a101c0"})",
      &why);
  ASSERT_TRUE(attach) << why;
  EXPECT_EQ(attach->type, wire::Message::Type::Attach);
  EXPECT_EQ(attach->info.id, "d1");
  EXPECT_EQ(attach->info.vendor_id, 43172);
  EXPECT_EQ(attach->info.product_id, 8789);
  EXPECT_EQ(attach->info.product_name, "R5 Wired");
  EXPECT_EQ(attach->info.physical, "p1");
  EXPECT_EQ(attach->info.descriptor, (shell::hid::Bytes{0x05, 0x01, 0xA1, 0x01, 0xC0}));

  auto result = wire::parse_line(R"({"type":"open-result","id":"d1","error":"EACCES"})", &why);
  ASSERT_TRUE(result) << why;
  EXPECT_EQ(result->type, wire::Message::Type::OpenResult);
  EXPECT_EQ(result->error, "EACCES");
  auto input = wire::parse_line(R"({"type":"input","id":"d2","data":"0b0b01"})", &why);
  ASSERT_TRUE(input) << why;
  EXPECT_EQ(input->data, (shell::hid::Bytes{0x0B, 0x0B, 0x01}));
  auto feature = wire::parse_line(R"({"type":"feature","id":"d2","data":""})", &why);
  ASSERT_TRUE(feature) << why;
  EXPECT_TRUE(feature->data.empty()) << "an empty answer is a failed request";
  auto detach = wire::parse_line(R"({"type":"detach","id":"d1"})", &why);
  ASSERT_TRUE(detach) << why;
  EXPECT_EQ(detach->type, wire::Message::Type::Detach);
}

TEST(HidSocketCodec, MalformedOrUnknownLinesAreRefusedWithAReason) {
  const char* lines[] = {
      "not json",
      "[1]",
      R"({"id":"d1"})",
      R"({"type":"attach"})",
      R"({"type":"attach","id":""})",
      R"({"type":"hello","id":"d1"})",
      R"({"type":"attach","id":"d1","vendorId":70000,"productId":1,"descriptor":""})",
      R"({"type":"attach","id":"d1","vendorId":1,"productId":1,"descriptor":"xyz"})",
      R"({"type":"attach","id":"d1","vendorId":1,"productId":1})",
      R"({"type":"input","id":"d1","data":"abc"})",
      R"({"type":"input","id":"d1","data":""})",
      R"({"type":"open-result","id":"d1"})",
  };
  for (const char* line : lines) {
    std::string why;
    EXPECT_FALSE(wire::parse_line(line, &why)) << line;
    EXPECT_FALSE(why.empty()) << line;
  }
}

TEST(HidSocketCodec, WritesHostLinesExactly) {
  EXPECT_EQ(wire::open_line("d1"), "{\"id\":\"d1\",\"type\":\"open\"}\n");
  EXPECT_EQ(wire::close_line("d1"), "{\"id\":\"d1\",\"type\":\"close\"}\n");
  EXPECT_EQ(wire::output_line("d1", {0x00, 0x55, 0x0F}), "{\"data\":\"00550f\",\"id\":\"d1\",\"type\":\"output\"}\n");
  EXPECT_EQ(wire::set_feature_line("d2", {0x03, 0x01}), "{\"data\":\"0301\",\"id\":\"d2\",\"type\":\"setFeature\"}\n");
  EXPECT_EQ(wire::get_feature_line("d2", 3), "{\"id\":\"d2\",\"reportId\":3,\"type\":\"getFeature\"}\n");
}

TEST(HidSocketCodec, LinesAreCutFromAStreamInAnyChunks) {
  wire::LineBuffer lines(16);
  lines.append("{\"a\":1}\n{\"b\"");
  EXPECT_EQ(lines.next(), "{\"a\":1}");
  EXPECT_FALSE(lines.next());
  lines.append(":2}\r\n\n");
  EXPECT_EQ(lines.next(), "{\"b\":2}");
  EXPECT_EQ(lines.next(), "");
  EXPECT_FALSE(lines.next());
  // A line over the limit goes whole, in one chunk or over several; the next line survives.
  lines.append("0123456789abcdefXYZ\nok\n");
  EXPECT_EQ(lines.next(), "ok");
  EXPECT_TRUE(lines.take_overlong());
  lines.append("0123456789abcdef0");
  EXPECT_FALSE(lines.next());
  lines.append("more and more");
  EXPECT_FALSE(lines.next());
  lines.append("end\nnext\n");
  EXPECT_EQ(lines.next(), "next");
  EXPECT_TRUE(lines.take_overlong());
  EXPECT_FALSE(lines.take_overlong());
}

}  // namespace
