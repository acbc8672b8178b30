/*
 * Checks which files the page may read or write, first on the table of grants, then on the open
 * call, then through the whole service. A path chosen in a dialog is resolved and recorded as a
 * grant, and a later request must resolve to that same path. Every test builds on Fixture, a small
 * tree of links leading out of the chosen directory. In the service tests a dialog call has to
 * come first, since it is what creates the grant.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "path_scope.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using shell::PathScopes;
using testing_host::Harness;
using testing_host::TempDir;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// out/granted.json is chosen; out/x links to elsewhere/sub, out/back links to out itself, and
// out/loose.json links to elsewhere/victim.json.
struct Fixture {
  TempDir tmp;
  // The temporary directory may itself be reached through a link, and the tests compare resolved
  // paths, so the paths below start from the canonical one. tmp is declared first because this
  // initializer reads tmp.path.
  std::string root = fs::canonical(tmp.path).string();
  std::string out = root + "/out";
  std::string elsewhere = root + "/elsewhere";
  std::string granted = out + "/granted.json";
  // granted.json is only named, not created, so a grant can be tested for a file that does not
  // exist yet. Cleanup ends despite the loop through out/back, since remove_all deletes a link
  // without following it.
  Fixture() {
    fs::create_directories(out);
    fs::create_directories(elsewhere + "/sub");
    fs::create_directory_symlink(elsewhere + "/sub", out + "/x");
    fs::create_directory_symlink(out, out + "/back");
    std::ofstream(elsewhere + "/victim.json") << "victim";
    fs::create_symlink(elsewhere + "/victim.json", out + "/loose.json");
  }
};

TEST(PathScopes, GrantsTheResolvedPathAndAcceptsOnlyPathsThatResolveToIt) {
  Fixture f;
  PathScopes scopes;
  // Chosen through a link: the grant is where it really is.
  scopes.allow_write(f.out + "/back/granted.json");
  EXPECT_EQ(scopes.write_target(f.granted), f.granted);
  EXPECT_EQ(scopes.write_target(f.out + "//./granted.json"), f.granted);
  EXPECT_EQ(scopes.write_target(f.out + "/back/granted.json"), f.granted);
  // A '..' is refused even where it leads back to the grant. The last entry needs its explicit
  // length: 13 characters of name, a NUL, an x and the literal's own NUL make 16 bytes, while a
  // plain C string would stop early and equal the grant.
  const std::string refused[] = {
      f.out + "/x/../granted.json",  // the kernel's x/.. is elsewhere/
      f.out + "/../out/granted.json", f.elsewhere + "/granted.json", f.out + "/loose.json",
      "out/granted.json",            "",
      f.out + "/granted.json/",      f.out + std::string("/granted.json\0x", 16),
  };
  for (const auto& p : refused) EXPECT_FALSE(scopes.write_target(p)) << p;
  EXPECT_FALSE(scopes.may_read(f.granted));
}

TEST(PathScopes, ResolvesExistingFilesNewFilesAndRefusesMissingDirectories) {
  Fixture f;
  // An existing last component is followed to its target; for a new file the directory is resolved
  // and the name appended, so x/new.json lands in elsewhere/sub.
  EXPECT_EQ(PathScopes::resolve(f.out + "/loose.json"), f.elsewhere + "/victim.json");
  EXPECT_EQ(PathScopes::resolve(f.out + "/x/new.json"), f.elsewhere + "/sub/new.json");
  EXPECT_EQ(PathScopes::resolve(f.out + "/new.json"), f.out + "/new.json");
  EXPECT_FALSE(PathScopes::resolve(f.out + "/missing/new.json"));
  EXPECT_FALSE(PathScopes::resolve(f.out + "/x/../new.json"));
  EXPECT_FALSE(PathScopes::resolve("relative/new.json"));
}

TEST(OpenResolved, FollowsNoLinkOnTheWayOrAtTheEndAndOpensOnlyRegularFiles) {
  Fixture f;
  int fd = shell::open_resolved(f.granted, true);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "abc", 3), 3);
  close(fd);
  fd = shell::open_resolved(f.granted, true);  // truncates
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(slurp(f.granted), "");

  struct Case {
    std::string path;
    bool for_write;
    int error;
  };
  mkfifo((f.out + "/fifo").c_str(), 0600);
  // A link in a directory position gives ENOTDIR, a link as the last component ELOOP, and
  // something other than a regular file EINVAL when opened for reading. An error of 0 means that
  // just the failure is checked, not its errno.
  const Case cases[] = {
      {f.out + "/x/new.json", true, ENOTDIR},     {f.out + "/back/granted.json", false, ENOTDIR},
      {f.out + "/loose.json", true, ELOOP},       {f.out + "/loose.json", false, ELOOP},
      {f.out + "/fifo", false, EINVAL},           {f.out + "/fifo", true, 0},
      {f.out, false, EINVAL},                     {f.out + "/missing.json", false, ENOENT},
  };
  for (const auto& c : cases) {
    errno = 0;
    const int got = shell::open_resolved(c.path, c.for_write);
    EXPECT_LT(got, 0) << c.path;
    if (c.error) {
      EXPECT_EQ(errno, c.error) << c.path;
    }
    if (got >= 0) close(got);
  }
  EXPECT_EQ(slurp(f.elsewhere + "/victim.json"), "victim");
  EXPECT_FALSE(fs::exists(f.elsewhere + "/sub/new.json"));
}

TEST(FsService, WritesAndReadsWhatWasCheckedAndRefusesLinksPutInTheWay) {
  Fixture f;
  Harness h;
  h.log->next_save = f.granted;
  ASSERT_EQ(h.call("plugin:dialog|save", {{"options", shell::Json::object()}}).value, f.granted);
  EXPECT_TRUE(h.call("plugin:fs|write_text_file", {{"path", f.granted}, {"contents", "mine"}}).ok);
  EXPECT_EQ(slurp(f.granted), "mine");
  // Dropping x/.. as text gives the granted path, but the kernel follows x to elsewhere/sub first
  // and would write elsewhere/granted.json.
  const std::string sneaky = f.out + "/x/../granted.json";
  EXPECT_EQ(h.call("plugin:fs|write_text_file", {{"path", sneaky}, {"contents", "evil"}}).value,
            "forbidden path: " + sneaky);
  EXPECT_FALSE(fs::exists(f.elsewhere + "/granted.json"));

  // The chosen file swapped for a link after the grant: it no longer resolves to the grant.
  fs::remove(f.granted);
  fs::create_symlink(f.elsewhere + "/victim.json", f.granted);
  EXPECT_EQ(h.call("plugin:fs|write_text_file", {{"path", f.granted}, {"contents", "evil"}}).value,
            "forbidden path: " + f.granted);
  EXPECT_EQ(slurp(f.elsewhere + "/victim.json"), "victim");

  // Reads: a FIFO chosen in the open dialog is refused instead of blocking the worker.
  const std::string fifo = f.out + "/pipe";
  mkfifo(fifo.c_str(), 0600);
  h.log->next_open = {fifo};
  ASSERT_EQ(h.call("plugin:dialog|open", {{"options", shell::Json::object()}}).value, fifo);
  EXPECT_EQ(h.call("plugin:fs|read_file", {{"path", fifo}}).value, "failed to read " + fifo + ": not a regular file");
}

// Reads and writes stop at 16 MiB with the reason; what is not a stored file (a FIFO, a device,
// a link to one) is refused at once instead of holding a worker.
TEST(FsService, ReadsAndWritesAreBoundedAndOnlyOfRegularFiles) {
  Fixture f;
  Harness h;
  constexpr std::size_t kBound = std::size_t{16} << 20;
  const std::string at_bound = f.out + "/at-bound.bin", over = f.out + "/over.bin", fifo = f.out + "/pipe";
  for (const auto& [path, size] : {std::pair{at_bound, kBound}, std::pair{over, kBound + 1}}) {
    // resize_file needs an existing file. The braces matter: with parentheses this line would
    // declare a variable named path.
    std::ofstream{path};
    fs::resize_file(path, size);  // sparse: no disk space taken
  }
  mkfifo(fifo.c_str(), 0600);
  fs::create_symlink("/dev/zero", f.out + "/zero");
  // Each path is first granted through the open dialog, so the failure comes from the file itself
  // and not from a missing grant.
  const std::pair<std::string, std::string> reads[] = {
      {over, "failed to read " + over + ": larger than 16 MiB"},
      {fifo, "failed to read " + fifo + ": not a regular file"},
      {f.out + "/zero", "failed to read " + f.out + "/zero: not a regular file"},
      {"/dev/zero", "failed to read /dev/zero: not a regular file"},
  };
  for (const auto& [path, error] : reads) {
    h.log->next_open = {path};
    ASSERT_TRUE(h.call("plugin:dialog|open", {{"options", shell::Json::object()}}).ok);
    const auto r = h.call("plugin:fs|read_file", {{"path", path}});
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.value, error);
  }
  h.log->next_open = {at_bound};
  ASSERT_TRUE(h.call("plugin:dialog|open", {{"options", shell::Json::object()}}).ok);
  const auto whole = h.call("plugin:fs|read_file", {{"path", at_bound}});
  ASSERT_TRUE(whole.ok) << whole.value;
  // The reply has the length of padded base64: 16777216 bytes are 5592405 groups of three and one
  // byte over, so 5592405 * 4 + 4 = 22369624 characters.
  EXPECT_EQ(whole.value.get_ref<const std::string&>().size(), kBound / 3 * 4 + 4);

  h.log->next_save = f.granted;
  ASSERT_TRUE(h.call("plugin:dialog|save", {{"options", shell::Json::object()}}).ok);
  ASSERT_TRUE(h.call("plugin:fs|write_text_file", {{"path", f.granted}, {"contents", "kept"}}).ok);
  // One byte over the bound must be refused before the file is truncated, or "kept" would be lost.
  EXPECT_EQ(h.call("plugin:fs|write_text_file", {{"path", f.granted}, {"contents", std::string(kBound + 1, 'x')}}).value,
            "failed to write " + f.granted + ": larger than 16 MiB");
  EXPECT_EQ(slurp(f.granted), "kept");
  EXPECT_TRUE(h.call("plugin:fs|write_text_file", {{"path", f.granted}, {"contents", std::string(kBound, 'x')}}).ok);
  EXPECT_EQ(fs::file_size(f.granted), kBound);
}

}  // namespace
