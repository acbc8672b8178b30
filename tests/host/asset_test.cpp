/*
 * Follows a request from its path to the served file: percent decoding, lookup in an embedded
 * table, fallback to other keys, decompression and the choice of content type. The fixture table
 * is compared with the files under FIXTURE_SITE on disk, which makes exact expectations possible
 * for odd paths. The real front end is then checked for internal consistency and for the files its
 * pages name. The tests only read the tables, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "asset_resolver.h"
#include "embedded_files.h"

namespace vornax {
// Declared by hand here, so the signature must stay in step with the definition linked into the
// test program.
const EmbeddedTable& fixture_table();
}

namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings untouched, as the result is compared byte for byte. A file that
// cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Walks the disk rather than the table, so a file left out of the table is noticed. The key is a
// slash plus the relative path with forward slashes, so svgs/new.svg under the site becomes
// "/svgs/new.svg".
TEST(EmbeddedTable, RoundTripsEveryFixtureFileAtItsOwnIndex) {
  const auto& table = vornax::fixture_table();
  std::size_t files = 0;
  std::set<const vornax::EmbeddedFile*> seen;
  for (const auto& e : fs::recursive_directory_iterator(FIXTURE_SITE)) {
    if (!e.is_regular_file()) continue;
    ++files;
    const std::string key = "/" + fs::relative(e.path(), FIXTURE_SITE).generic_string();
    const vornax::EmbeddedFile* f = table.lookup(key);
    ASSERT_NE(f, nullptr) << key;
    // Entries are compared by address: two paths landing on the same entry would fail here even if
    // their contents were equal.
    EXPECT_TRUE(seen.insert(f).second) << key << " shares an index";
    EXPECT_EQ(table.fetch(key), read_file(e.path())) << key;
  }
  // Every file has been found at an entry of its own by now, so equal counts also prove that the
  // table holds nothing that is absent from disk.
  EXPECT_EQ(table.files.size(), files);
  EXPECT_EQ(table.displacements.size(), vornax::phf::bucket_count(files));
}

// Near misses in case, slashes and suffix must give null instead of some existing entry. The
// fallbacks belong to resolve_asset, not to lookup, so even "/" finds nothing here.
TEST(EmbeddedTable, FindsNoOtherPath) {
  const auto& table = vornax::fixture_table();
  for (const char* p : {"", "/", "index.html", "/INDEX.HTML", "/index.htm", "/index.html/", "/svgs", "/nope",
                        "/assets/app-1a2b.js.map", "//index.html"})
    EXPECT_EQ(table.lookup(p), nullptr) << p;
}

TEST(EmbeddedTable, RealFrontEndDecodesAndHasTheStartPage) {
  const auto& table = vornax::embedded_front_end();
  ASSERT_NE(table.lookup("/index.html"), nullptr);
  for (const auto& f : table.files) {
    // The stored path must lead back to this very entry, not merely to one with the same contents.
    EXPECT_EQ(table.lookup(f.path), &f) << f.path;
    const auto bytes = table.fetch(f.path);
    ASSERT_TRUE(bytes) << f.path;
    EXPECT_EQ(bytes->size(), f.raw_size) << f.path;
  }
}

// The expected size must match exactly: one byte less or more is refused, as is a stream cut in
// half. The closing check decodes the same stream with its true size, which shows that the
// refusals come from the altered arguments.
TEST(BrotliDecode, RejectsDamagedStreamsAndWrongSizes) {
  const auto& table = vornax::fixture_table();
  const vornax::EmbeddedFile* f = table.lookup("/index.html");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(vornax::brotli_decode("\xff\xff\xff\xff", 4, 10));
  EXPECT_FALSE(vornax::brotli_decode(f->data, f->size / 2, f->raw_size));
  EXPECT_FALSE(vornax::brotli_decode(f->data, f->size, f->raw_size - 1));
  EXPECT_FALSE(vornax::brotli_decode(f->data, f->size, f->raw_size + 1));
  EXPECT_TRUE(vornax::brotli_decode(f->data, f->size, f->raw_size));
}

struct Resolution {
  const char* request;
  const char* key;
  const char* type;
};

// The type follows the file served, not the one asked for: "/x.svg" does not exist, ends at
// "/index.html" and so goes out as text/html. Decoding comes before lookup, so "/%61bout" becomes
// "/about" and is served from "/about.html". "/%zz" is no valid escape, matches no key and ends at
// the start page.
TEST(ResolveAsset, ResolvesFallsBackAndTypesFromTheServedFile) {
  const Resolution cases[] = {
      {"/", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/about", "/about.html", "text/html"},
      {"/guide", "/guide/index.html", "text/html"},
      {"/guide/", "/guide/index.html", "text/html"},
      {"/404.html", "/404.html", "text/html"},
      {"/nowhere", "/index.html", "text/html"},
      {"/x.svg", "/index.html", "text/html"},
      {"/svgs/tab_dpi.svg", "/svgs/tab_dpi.svg", "image/svg+xml"},
      {"/svgs/new.svg", "/svgs/new.svg", "image/svg+xml"},
      {"/index.txt", "/index.txt", "text/plain"},
      {"/products/mouse.png", "/products/mouse.png", "image/png"},
      {"/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {"/assets/app-1a2b.js", "/assets/app-1a2b.js", "text/javascript"},
      {"/assets/style-3c4d.css", "/assets/style-3c4d.css", "text/css"},
      {"/data.json", "/data.json", "application/json"},
      {"/LICENSE", "/LICENSE", "text/html"},
      {"/name%20with%20space.txt", "/name with space.txt", "text/plain"},
      {"/%61bout", "/about.html", "text/html"},
      {"/%zz", "/index.html", "text/html"},
      {"/../index.html", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    const auto served = vornax::resolve_asset(vornax::fixture_table(), c.request);
    ASSERT_TRUE(served) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(served->content_type, c.type) << c.request;
  }
}

// The callback hears each key that missed and the one tried next. "/about/" loses its trailing
// slash first, so the only miss is "/about", and "/about.html" then hits. "/none" misses three
// times before the start page answers.
TEST(ResolveAsset, ReportsEachFallbackInOrder) {
  std::vector<std::string> heard;
  vornax::resolve_asset(vornax::fixture_table(), "/about/",
                        [&](std::string_view missing, std::string_view next) {
                          heard.push_back(std::string(missing) + " -> " + std::string(next));
                        });
  EXPECT_EQ(heard, std::vector<std::string>{"/about -> /about.html"});
  heard.clear();
  vornax::resolve_asset(vornax::fixture_table(), "/none", [&](std::string_view missing, std::string_view) {
    heard.emplace_back(missing);
  });
  EXPECT_EQ(heard, (std::vector<std::string>{"/none", "/none.html", "/none/index.html"}));
}

TEST(ContentType, SniffsBinarySignaturesExceptForSvg) {
  // The length is given explicitly: eight signature bytes and four dots make 12.
  const std::string png("\x89PNG\r\n\x1a\n....", 12);
  EXPECT_EQ(vornax::content_type_for("/a.bin", png), "image/png");
  EXPECT_EQ(vornax::content_type_for("/a.svg", png), "image/svg+xml");
  EXPECT_EQ(vornax::content_type_for("/a.txt", "plain words"), "text/plain");
  EXPECT_EQ(vornax::content_type_for("/a.bin", "plain words"), "application/octet-stream");
  // The dot belongs to the directory, so the file counts as having no extension and gets
  // text/html.
  EXPECT_EQ(vornax::content_type_for("/dir.v2/file", "x"), "text/html");
}

// Malformed escapes stay as written, while well-formed ones that do not add up to UTF-8 become
// U+FFFD, the bytes EF BF BD. "%ED%A0%80" would encode a surrogate, which UTF-8 forbids, and each
// of its three bytes is replaced separately.
TEST(PercentDecode, DecodesUtf8AndKeepsBadEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"%41", "A"},        {"%", "%"},         {"%4", "%4"},       {"%zz", "%zz"},
      {"%C3%A9", "é"},     {"%FF", "\xEF\xBF\xBD"}, {"a%2Fb", "a/b"}, {"%e2%82%ac", "€"},
      {"%C3", "\xEF\xBF\xBD"}, {"plain", "plain"}, {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(vornax::percent_decode(in), out) << in;
}

}  // namespace

namespace {

// The files the pages name by path, with the type each goes out with.
TEST(EmbeddedFrontEnd, ServesEveryNamedFileWithItsType) {
  const std::pair<const char*, const char*> named[] = {
      {"/index.html", "text/html"},
      {"/404.html", "text/html"},
      {"/index.txt", "text/plain"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/logo.png", "image/png"},
      {"/products/mouse.png", "image/png"},
  };
  for (const auto& [path, type] : named) {
    const auto served = vornax::resolve_asset(vornax::embedded_front_end(), path);
    ASSERT_TRUE(served) << path;
    // A missing file would still resolve, to a fallback page, so only the key proves that the
    // named file itself was served.
    EXPECT_EQ(served->key, path);
    EXPECT_EQ(served->content_type, type) << path;
  }
  for (const char* svg : {"tab_mouse", "tab_dpi", "tab_config", "tab_light", "arrow-left", "icon_error", "mode_usb",
                          "mode_dongle", "mode_bluetooth", "battery_5", "battery_25", "battery_50", "battery_75",
                          "battery_100", "battery_charge", "import", "new", "logo", "logo_grey"}) {
    const std::string path = std::string("/svgs/") + svg + ".svg";
    const auto served = vornax::resolve_asset(vornax::embedded_front_end(), path);
    ASSERT_TRUE(served) << path;
    EXPECT_EQ(served->key, path);
    EXPECT_EQ(served->content_type, "image/svg+xml") << path;
  }
}

}  // namespace
