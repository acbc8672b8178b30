// The grants file and the line codec of the tests' HID socket.
#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "hid_grants.h"
#include "hid_socket_codec.h"
#include "temp_dir.h"

namespace {

using shell::hid::GrantKey;
using shell::hid::GrantStore;
namespace wire = shell::hid::wire;
namespace fs = std::filesystem;

// The origin that kGoodFile names and that most grants below are made for.
const std::string kOrigin = "vornax://localhost";

// Binary mode keeps the comparison byte for byte. A file that cannot be opened gives an empty
// string, because the stream iterator then equals the end iterator at once.
std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `fn` on a thread of its own without the power to pass over file modes that root has:
// capabilities belong to each thread, so the modes then hold for it as for any user.
void as_plain_user(const std::function<void()>& fn) {
  // A failed ASSERT leaves only this lambda, so `fn` does not run with the capabilities still in
  // force, and the failure is still recorded for the test.
  std::thread t([&] {
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the capability interface carries 64 bits in two 32-bit structs, so the array
    // needs two elements; the kernel fills both.
    __user_cap_data_struct data[2]{};
    ASSERT_EQ(syscall(SYS_capget, &head, data), 0);
    // Both capabilities have numbers below 32 (1 and 2), so their bits lie in the first struct and
    // the mask clears binary 110. Only the effective set is lowered, which needs no privilege.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ASSERT_EQ(syscall(SYS_capset, &head, data), 0);
    fn();
  });
  // Joining here keeps whatever `fn` captured by reference alive while it runs, and lets the
  // caller look at the results straight afterwards.
  t.join();
}

// Holds one valid grant, for ids 1 and 1 with the name "a". Asking a store for that grant shows
// whether it read this text.
const char kGoodFile[] =
    R"({"version":1,"grants":[{"origin":"vornax://localhost","vendorId":1,"productId":1,"serial":"","productName":"a"}]})";

// Three stores on one path stand for three runs of the program: the first grants, the second
// matches and forgets, the third sees what is left.
TEST(HidGrants, PersistAcrossRunsAndForgetByDeviceKey) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/app/hid-grants.json";  // the folder is made on first write
  // The fields are vendor id, product id, serial number and product name. One key has a serial and
  // the other leaves it empty, so both ways of matching are tried.
  const GrantKey with_serial{0xA8A4, 0x2255, "SN-1", "R5 Wired"};
  const GrantKey named{0xA8A5, 0x2255, "", "R5 Receiver"};
  {
    // The inner scope ends this store before the next one opens, so what `again` knows can only
    // come from the file.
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
  // Each of these three keys differs from a stored one in a single field: the serial, the product
  // name and the product id.
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A4, 0x2255, "SN-2", "R5 Wired"}));
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A5, 0x2255, "", "Other"}));
  EXPECT_FALSE(again.granted(kOrigin, {0xA8A5, 0x2266, "", "R5 Receiver"}));

  again.forget(kOrigin, named);
  EXPECT_FALSE(again.granted(kOrigin, named));
  // This store opens while `again` is still alive, so the removal must have reached the file
  // within forget() and not on destruction.
  GrantStore third(path);
  EXPECT_FALSE(third.granted(kOrigin, named));
  EXPECT_TRUE(third.granted(kOrigin, with_serial));
  struct stat st {};
  ASSERT_EQ(stat((dir.path + "/app").c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: 0700 lets only the owner in.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder made for the file is private";
}

TEST(HidGrants, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/hid-grants.json";
  // Covers text that is cut off or empty, a wrong, missing or mistyped version, and entries of the
  // wrong shape. The vendorId 70000 is valid JSON but over 65535, the most that 16 bits hold.
  const char* damaged[] = {
      R"({"version":1,"grants":[{"origin":)",
      R"({"version":2,"grants":[]})",
      R"({"version":1,"grants":[{"origin":"vornax://localhost","vendorId":70000,"productId":1,"serial":"","productName":"x"}]})",
      R"([1,2,3])",
      R"({"version":"1","grants":[]})",
      R"({"version":null,"grants":[]})",
      R"({"grants":[]})",
      R"({"version":1,"grants":{}})",
      R"({"version":1,"grants":[{"origin":null,"vendorId":1,"productId":1,"serial":"","productName":"x"}]})",
      R"({"version":1,"grants":[{"origin":"o","vendorId":"1","productId":1,"serial":"","productName":"x"}]})",
      R"({"version":1,"grants":[null]})",
      "null",
      "",
  };
  // Counts the files already set aside, which gives the expected name: round 0 expects ".corrupt",
  // round 1 ".corrupt-2", and the thirteenth text, with n at 12, ".corrupt-13".
  int n = 0;
  for (const char* text : damaged) {
    // The temporary stream is closed at the end of this statement, so the text is on file before
    // the store opens it.
    std::ofstream(path) << text;
    GrantStore store(path);
    const std::string aside = n == 0 ? path + ".corrupt" : path + ".corrupt-" + std::to_string(n + 1);
    EXPECT_NE(store.notice.find("); it was kept as " + aside), std::string::npos) << store.notice;
    EXPECT_EQ(read_all(aside), text) << "an earlier damaged file is never overwritten";
    EXPECT_FALSE(fs::exists(path));
    // The ids and name are those used in some of the damaged entries: a damaged file is set aside
    // whole, with no entry salvaged from it.
    EXPECT_FALSE(store.granted(kOrigin, {1, 1, "", "x"}));
    ++n;
  }
  // The store works on from empty: the next grant writes a good file.
  GrantStore store(path);
  store.grant(kOrigin, {1, 2, "", "x"});
  EXPECT_TRUE(GrantStore(path).granted(kOrigin, {1, 2, "", "x"}));
}

// Whatever stands in the file's place, the store starts (no read blocks, none is endless), the
// thing is moved aside as it is, and the next grant writes a good file.
TEST(HidGrants, NoRegularFileInItsPlaceIsReadAndItIsMovedAside) {
  // `make` puts something at `path`, `what` is the reason the notice must give for it, and `kept`
  // is the type that must afterwards stand at the ".corrupt" name.
  struct Case {
    const char* what;
    std::function<void(const std::string& path, const std::string& dir)> make;
    fs::file_type kept;
  };
  // Opening a FIFO for reading normally waits for a writer, and /dev/zero has no end, so a plain
  // open and read would hang on them. The last case is valid JSON, since leading spaces are
  // allowed; only its size, 1048576 spaces plus the grant, rules it out.
  const Case cases[] = {
      {"a directory", [](const std::string& p, const std::string&) { fs::create_directories(p + "/inside"); }, fs::file_type::directory},
      {"not a regular file", [](const std::string& p, const std::string&) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, fs::file_type::fifo},
      {"a symbolic link",
       [](const std::string& p, const std::string& dir) {
         ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
         fs::create_symlink(dir + "/fifo", p);
       },
       fs::file_type::symlink},
      {"a symbolic link", [](const std::string& p, const std::string&) { fs::create_symlink("/dev/zero", p); }, fs::file_type::symlink},
      {"a symbolic link", [](const std::string& p, const std::string&) { fs::create_symlink("/nowhere", p); }, fs::file_type::symlink},
      {"a symbolic link",  // even to a good file: it is not read through the link
       [](const std::string& p, const std::string& dir) {
         std::ofstream(dir + "/good") << kGoodFile;
         fs::create_symlink(dir + "/good", p);
       },
       fs::file_type::symlink},
      {"larger than 1 MiB",
       [](const std::string& p, const std::string&) { std::ofstream(p) << std::string(1 << 20, ' ') << kGoodFile; },
       fs::file_type::regular},
  };
  for (const auto& c : cases) {
    // A new folder for each case means the name ".corrupt" is still free, so no number is added to
    // it.
    testing_host::TempDir dir;
    const std::string path = dir.path + "/hid-grants.json";
    c.make(path, dir.path);
    GrantStore store(path);
    EXPECT_NE(store.notice.find("the device permissions file " + path + " is damaged (" + c.what + "); it was kept as " + path + ".corrupt"),
              std::string::npos)
        << store.notice;
    // symlink_status looks at the link itself. Following it would report the FIFO or the device,
    // or nothing at all for /nowhere.
    EXPECT_EQ(fs::symlink_status(path + ".corrupt").type(), c.kept) << c.what;
    // This is the grant inside kGoodFile, so it would be found if the store had read through the
    // link or past the size limit.
    EXPECT_FALSE(store.granted(kOrigin, {1, 1, "", "a"})) << c.what;
    // Emptied here so that the check after the grant sees only what that save has to say.
    store.notice.clear();
    store.grant(kOrigin, {1, 2, "", "x"});
    EXPECT_TRUE(store.notice.empty()) << store.notice;
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::regular) << c.what;
    EXPECT_TRUE(GrantStore(path).granted(kOrigin, {1, 2, "", "x"})) << c.what;
  }
}

// A file this user cannot read, or a damaged one that cannot be moved aside, is never replaced:
// it is named once, and what is chosen in the run holds for the run.
TEST(HidGrants, AFileThatCannotBeReadOrMovedAsideIsKeptUnwritten) {
  testing_host::TempDir dir;
  const std::string unreadable = dir.path + "/mode/hid-grants.json";
  fs::create_directory(dir.path + "/mode");
  std::ofstream(unreadable) << kGoodFile;
  // With mode 0 not even the owner can open the file, unless a capability overrides the modes.
  chmod(unreadable.c_str(), 0);
  const std::string stuck = dir.path + "/locked/hid-grants.json";
  fs::create_directory(dir.path + "/locked");
  std::ofstream(stuck) << "{";
  // Mode 0500 lets the owner list and enter the folder but not create, rename or remove entries,
  // so the file in it can be read but not moved aside.
  chmod((dir.path + "/locked").c_str(), 0500);

  const std::pair<std::string, std::string> cases[] = {
      {unreadable, "the device permissions file " + unreadable + " could not be read (Permission denied); it is left as it is"},
      {stuck, "the device permissions file " + stuck + " is damaged (not valid JSON) and could not be moved aside (Permission denied)"},
  };
  for (const auto& [path, said] : cases) {
    const std::string before = read_all(path);
    // The init-captures are there because C++17 does not let a lambda capture structured bindings
    // by name.
    as_plain_user([&, path = path, said = said] {
      GrantStore store(path);
      // Position 0 means that the notice begins with this sentence; the next check finds the rest
      // behind it.
      EXPECT_EQ(store.notice.find(said), 0u) << store.notice;
      EXPECT_NE(store.notice.find("devices chosen now are permitted until the program ends"), std::string::npos);
      // With the notice emptied, the checks below show that neither the grant nor the forget
      // repeats it, although neither can be saved.
      store.notice.clear();
      store.grant(kOrigin, {2, 2, "", "b"});
      EXPECT_TRUE(store.granted(kOrigin, {2, 2, "", "b"}));
      EXPECT_TRUE(store.notice.empty()) << "said once: " << store.notice;
      store.forget(kOrigin, {2, 2, "", "b"});
      EXPECT_TRUE(store.notice.empty()) << store.notice;
    });
    EXPECT_EQ(read_all(path), before) << path;
    // Asking for the status of the name itself would also reveal a dangling link, which a plain
    // exists() reports as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp"))) << path;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".corrupt"))) << path;
  }
  chmod((dir.path + "/locked").c_str(), 0700);  // so that the folder can be removed
  struct stat st {};
  // stat needs search permission on the folder only, so it works on a file of mode 0. The
  // unchanged mode shows that the file was not replaced by a new one.
  ASSERT_EQ(stat(unreadable.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0u);
}

// The temporary file of a save is always a new private one: a link left in its place (to a file
// of the user's, or to a FIFO) is removed, never written through.
TEST(HidGrants, ASaveNeverWritesThroughALinkInPlaceOfItsTemporaryFile) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/hid-grants.json";
  const std::string victim = dir.path + "/victim";
  std::ofstream(victim) << "precious";
  ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0600), 0);
  // The three targets would fail in different ways if written through: the first would lose its
  // text, the FIFO could block the writer, and the last would be created if the user's rights
  // allowed it.
  for (const std::string& target : {victim, dir.path + "/fifo", std::string("/nowhere")}) {
    // Does nothing when the name is free; remove() returns false for a missing file and does not
    // throw.
    fs::remove(path + ".tmp");
    fs::create_symlink(target, path + ".tmp");
    GrantStore store(path);
    // The target's length serves as product id to tell the rounds apart: the victim's path is two
    // characters longer than the FIFO's, and "/nowhere" has 8.
    store.grant(kOrigin, {3, static_cast<std::uint16_t>(target.size()), "", "c"});
    EXPECT_TRUE(store.notice.empty()) << store.notice;
    EXPECT_TRUE(GrantStore(path).granted(kOrigin, {3, static_cast<std::uint16_t>(target.size()), "", "c"})) << target;
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".tmp"))) << target;
  }
  EXPECT_EQ(read_all(victim), "precious");
  EXPECT_EQ(fs::symlink_status(dir.path + "/fifo").type(), fs::file_type::fifo);
  struct stat st {};
  // lstat does not follow links, so a link standing at the final path would fail the regular file
  // check.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Saving goes through path + ".tmp". A directory under that name makes the second save fail, while
// the first grant is already on file.
TEST(HidGrants, AFailedWriteKeepsTheOldFileAndTheGrantForThisRun) {
  testing_host::TempDir dir;
  const std::string path = dir.path + "/hid-grants.json";
  GrantStore store(path);
  store.grant(kOrigin, {1, 1, "", "a"});
  const std::string before = read_all(path);
  fs::create_directory(path + ".tmp");  // the write beside the file cannot be made
  store.grant(kOrigin, {2, 2, "", "b"});
  EXPECT_NE(store.notice.find("could not be written"), std::string::npos) << store.notice;
  // The grant is held in memory even though its save failed, and the file still has the bytes read
  // before it.
  EXPECT_TRUE(store.granted(kOrigin, {2, 2, "", "b"}));
  EXPECT_EQ(read_all(path), before);
}

TEST(HidSocketCodec, ReadsEveryDeviceSideMessage) {
  std::string why;
  // The ids are decimal in the line: 43172 is 0xA8A4 and 8789 is 0x2255. The descriptor has two
  // hex digits for each byte, so "0501a101c0" gives five bytes.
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
  // Empty data is accepted for a feature answer, whereas the next test has it refused for an input
  // message.
  auto feature = wire::parse_line(R"({"type":"feature","id":"d2","data":""})", &why);
  ASSERT_TRUE(feature) << why;
  EXPECT_TRUE(feature->data.empty()) << "an empty answer is a failed request";
  auto detach = wire::parse_line(R"({"type":"detach","id":"d1"})", &why);
  ASSERT_TRUE(detach) << why;
  EXPECT_EQ(detach->type, wire::Message::Type::Detach);
}

TEST(HidSocketCodec, MalformedOrUnknownLinesAreRefusedWithAReason) {
  // Covers broken JSON, missing or empty fields, an unknown type and bad values. Of the hex
  // strings, "xyz" has no hex digits and "abc" has an odd number of them, so its last byte is
  // incomplete.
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
    // Declared inside the loop so that a reason left by an earlier line cannot satisfy the check
    // for this one.
    std::string why;
    EXPECT_FALSE(wire::parse_line(line, &why)) << line;
    EXPECT_FALSE(why.empty()) << line;
  }
}

// The comparison is byte for byte: keys in alphabetical order, no spaces, one newline at the end,
// and data as two lowercase hex digits a byte, so 0x0F becomes "0f".
TEST(HidSocketCodec, WritesHostLinesExactly) {
  EXPECT_EQ(wire::open_line("d1"), "{\"id\":\"d1\",\"type\":\"open\"}\n");
  EXPECT_EQ(wire::close_line("d1"), "{\"id\":\"d1\",\"type\":\"close\"}\n");
  EXPECT_EQ(wire::output_line("d1", {0x00, 0x55, 0x0F}), "{\"data\":\"00550f\",\"id\":\"d1\",\"type\":\"output\"}\n");
  EXPECT_EQ(wire::set_feature_line("d2", {0x03, 0x01}), "{\"data\":\"0301\",\"id\":\"d2\",\"type\":\"setFeature\"}\n");
  EXPECT_EQ(wire::get_feature_line("d2", 3), "{\"id\":\"d2\",\"reportId\":3,\"type\":\"getFeature\"}\n");
}

TEST(HidSocketCodec, LinesAreCutFromAStreamInAnyChunks) {
  // Lines may have up to 16 characters here; the longer ones below have 19 and, before their end
  // has even come, 17.
  wire::LineBuffer lines(16);
  lines.append("{\"a\":1}\n{\"b\"");
  EXPECT_EQ(lines.next(), "{\"a\":1}");
  EXPECT_FALSE(lines.next());
  // Completes the second line, whose carriage return is dropped, and adds an empty line. That one
  // comes out as an empty string, which differs from the no-value answer for "nothing complete
  // yet".
  lines.append(":2}\r\n\n");
  EXPECT_EQ(lines.next(), "{\"b\":2}");
  EXPECT_EQ(lines.next(), "");
  EXPECT_FALSE(lines.next());
  // A line over the limit goes whole, in one chunk or over several; the next line survives.
  lines.append("0123456789abcdefXYZ\nok\n");
  EXPECT_EQ(lines.next(), "ok");
  EXPECT_TRUE(lines.take_overlong());
  // These 17 characters pass the limit before any newline has come. What follows, up to and
  // including "end", belongs to the same line and is dropped with it.
  lines.append("0123456789abcdef0");
  EXPECT_FALSE(lines.next());
  lines.append("more and more");
  EXPECT_FALSE(lines.next());
  lines.append("end\nnext\n");
  EXPECT_EQ(lines.next(), "next");
  // Asking also resets the mark: a line dropped over three chunks is reported once, and the second
  // call answers false.
  EXPECT_TRUE(lines.take_overlong());
  EXPECT_FALSE(lines.take_overlong());
}

}  // namespace
