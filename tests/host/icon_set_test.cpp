/*
 * Tests the splitting of an ICO file into its PNG images, first with the app's own favicon and
 * then with a file built by hand whose entries are partly unusable.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "app_context.h"
#include "icon_set.h"

namespace {

// A PNG has its width at bytes 16 to 19, high byte first, after the signature and the IHDR chunk's
// length and name: 0, 0, 1, 0 gives 256. The input must have at least 20 bytes.
unsigned png_width(std::string_view png) {
  return (std::uint32_t(static_cast<unsigned char>(png[16])) << 24) | (static_cast<unsigned char>(png[17]) << 16) |
         (static_cast<unsigned char>(png[18]) << 8) | static_cast<unsigned char>(png[19]);
}

TEST(IconSet, TheWindowIconHasEveryImageOfTheFavicon) {
  const auto ctx = vornax::build_app_context();
  const auto ico = ctx.assets->fetch("/favicon.ico");
  ASSERT_TRUE(ico);
  std::vector<unsigned> sizes;
  for (auto png : shell::ico_png_images(*ico)) sizes.push_back(png_width(png));
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 20, 24, 32, 40, 48, 64, 128, 256}));
}

TEST(IconSet, DamagedIconFilesGiveWhatLiesInside) {
  using namespace std::string_literals;
  const std::string png = "\x89PNG\r\n\x1a\n"s + std::string(16, 'x');
  // Builds a 16-byte directory entry with size and offset in little-endian order.
  auto entry = [](std::uint32_t size, std::uint32_t offset) {
    std::string e(16, '\0');
    for (int i = 0; i < 4; ++i) {
      e[8 + i] = static_cast<char>(size >> (8 * i));
      e[12 + i] = static_cast<char>(offset >> (8 * i));
    }
    return e;
  };
  const std::string header = "\0\0\1\0\3\0"s;
  // The images start at 54: a 6-byte header plus three 16-byte entries. Offset 1000 lies past the
  // end.
  const std::string file = header + entry(24, 54) + entry(24, 1000) + entry(4, 54) + png;
  const auto got = shell::ico_png_images(file);
  ASSERT_EQ(got.size(), 1u);  // out of the file, and too short to be a PNG: left out
  EXPECT_EQ(got[0], png);
  EXPECT_TRUE(shell::ico_png_images("").empty());
  EXPECT_TRUE(shell::ico_png_images("\0\0\2\0\1\0"s + entry(24, 22) + png).empty());  // a cursor file
  EXPECT_TRUE(shell::ico_png_images(header).empty());  // entries missing
}

}  // namespace
