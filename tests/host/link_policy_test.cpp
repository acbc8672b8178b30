#include <glib.h>
#include <gtest/gtest.h>

#include <thread>

#include "harness.h"
#include "link_policy.h"

namespace {

using testing_host::Harness;

// Our table of invisible code points is Unicode's Zs, Zl, Zp, Cc and Cf categories, as the
// system's Unicode data has them.
TEST(LinkPolicy, InvisibleCodePointsAreUnicodesSpacesSeparatorsControlsAndFormats) {
  for (gunichar cp = 0; cp <= 0x10ffff; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    const GUnicodeType t = g_unichar_type(cp);
    const bool invisible = t == G_UNICODE_SPACE_SEPARATOR || t == G_UNICODE_LINE_SEPARATOR ||
                           t == G_UNICODE_PARAGRAPH_SEPARATOR || t == G_UNICODE_CONTROL || t == G_UNICODE_FORMAT;
    ASSERT_EQ(shell::is_invisible_code_point(cp), invisible) << std::hex << "U+" << cp;
  }
}

std::string utf8(std::uint32_t cp) {
  char buf[8];
  return std::string(buf, static_cast<std::size_t>(g_unichar_to_utf8(cp, buf)));
}

std::string percent_encoded(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) out += {'%', kHex[c >> 4], kHex[c & 15]};
  return out;
}

// Blank-looking code points that are no space, control or format character: the Hangul fillers,
// the blank Braille pattern, variation selectors and other default-ignorable ones, private use and
// noncharacters. None may stand in a link: not in its path, not in its host, nor percent-encoded
// in its host.
TEST(LinkPolicy, RefusesDefaultIgnorablePrivateUseAndNoncharacterCodePoints) {
  for (std::uint32_t cp : {0x3164u, 0x115Fu, 0x1160u, 0xFFA0u, 0x2800u, 0x034Fu, 0x17B4u, 0x17B5u, 0x180Bu, 0x180Fu, 0xFE00u,
                           0xFE0Fu, 0x2065u, 0xFFF0u, 0xE0000u, 0xE0100u, 0xE01EFu, 0xE0FFFu, 0xE000u, 0xF8FFu, 0xF0000u,
                           0x10FFFDu, 0xFDD0u, 0xFDEFu, 0xFFFEu, 0xFFFFu, 0x1FFFEu, 0x10FFFFu}) {
    const std::string c = utf8(cp);
    for (const std::string& url : {"https://a.example/x" + c, "https://a" + c + "b.example/", "http://u@" + c + "b.example",
                                   "https://a" + percent_encoded(c) + "b.example/", "mailto:a" + c + "@b.example"})
      EXPECT_FALSE(shell::is_openable_link(url)) << std::hex << "U+" << cp << " in " << url;
    EXPECT_TRUE(shell::is_unshowable_code_point(cp)) << std::hex << "U+" << cp;
  }
  // A percent-encoded visible host, and such a code point percent-encoded in a path, are fine.
  EXPECT_TRUE(shell::is_openable_link("https://%61.example/"));
  EXPECT_TRUE(shell::is_openable_link("https://a.example/%E3%85%A4"));
  EXPECT_FALSE(shell::is_openable_link("https://a%FF.example/")) << "a host that decodes to bad UTF-8";

  // Every private-use code point is refused, and of letters, digits, punctuation and symbols
  // only the Hangul fillers and the blank Braille pattern, which look like nothing.
  for (gunichar cp = 0; cp <= 0x10ffff; ++cp) {
    if (cp >= 0xd800 && cp <= 0xdfff) continue;
    switch (g_unichar_type(cp)) {
      case G_UNICODE_PRIVATE_USE: ASSERT_TRUE(shell::is_unshowable_code_point(cp)) << std::hex << "U+" << cp; break;
      case G_UNICODE_LOWERCASE_LETTER: case G_UNICODE_MODIFIER_LETTER: case G_UNICODE_OTHER_LETTER:
      case G_UNICODE_TITLECASE_LETTER: case G_UNICODE_UPPERCASE_LETTER: case G_UNICODE_DECIMAL_NUMBER:
      case G_UNICODE_LETTER_NUMBER: case G_UNICODE_OTHER_NUMBER: case G_UNICODE_CONNECT_PUNCTUATION:
      case G_UNICODE_DASH_PUNCTUATION: case G_UNICODE_CLOSE_PUNCTUATION: case G_UNICODE_FINAL_PUNCTUATION:
      case G_UNICODE_INITIAL_PUNCTUATION: case G_UNICODE_OTHER_PUNCTUATION: case G_UNICODE_OPEN_PUNCTUATION:
      case G_UNICODE_CURRENCY_SYMBOL: case G_UNICODE_MODIFIER_SYMBOL: case G_UNICODE_MATH_SYMBOL:
      case G_UNICODE_OTHER_SYMBOL: {
        const bool blank = cp == 0x115F || cp == 0x1160 || cp == 0x3164 || cp == 0xFFA0 || cp == 0x2800;
        ASSERT_EQ(shell::is_unshowable_code_point(cp), blank) << std::hex << "U+" << cp;
        break;
      }
      default: break;
    }
  }
}

TEST(LinkPolicy, RefusesUnicodeSpacesSeparatorsFormatsAndBadUtf8) {
  const std::pair<const char*, bool> cases[] = {
      {"http://x\u00a0y", false},           {"http://x\u2028", false},
      {"https://a.example/\u2029", false},  {"https://a.example/\u200b", false},
      {"https://a.example/\ufeff", false},  {"https://a.example/\u202e", false},
      {"https://a.example/\u2066x", false}, {"https://a.example/\u3000", false},
      {"https://a.example/\u0085", false},  {"mailto:a\u200d@b.example", false},
      {"https://a.example/\xff", false},    {"https://a.example/\xc0\xaf", false},
      {"https://a.example/\xed\xa0\x80", false},
      {"https://例え.example/パス", true},  {"https://a.example/%C2%A0", true},
      {"https://a.example/é?q=ü", true},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(shell::is_openable_link(url), ok) << url;
}

TEST(LinkPolicy, RefusesMailLinksThatAttachFiles) {
  const std::pair<const char*, bool> cases[] = {
      {"mailto:a@b.example?attach=/etc/passwd", false},
      {"mailto:a@b.example?subject=x&attachment=/home/u/.ssh/id_rsa", false},
      {"mailto:a@b.example?ATTACH=x", false},
      {"mailto:a@b.example?AttachMent=x", false},
      {"mailto:a@b.example?%61ttach=x", false},
      {"mailto:a@b.example?%41TTACHMENT=x", false},
      {"mailto:a@b.example?subject=x;attach=y", false},
      {"MAILTO:a@b.example?attach", false},
      // Blanks around the name, and encodings of encodings, as some handlers undo them.
      {"mailto:a@b.example?%20attach=x", false},
      {"mailto:a@b.example?%09attach=x", false},
      {"mailto:a@b.example?+attach=x", false},
      {"mailto:a@b.example?subject=x&+%20+Attachment=x", false},
      {"mailto:a@b.example?%2561ttach=x", false},
      {"mailto:a@b.example?%252561ttach=x", false},
      {"mailto:a@b.example?%2B%2561ttach=x", false},
      {"mailto:a@b.example?%0Aattach=x", false},
      {"mailto:a@b.example?%2520attach=x", false},
      {"mailto:a@b.example?%C2%A0%E2%80%8Battach=x", false},
      {"mailto:a@b.example?x+attach=y", true},
      {"mailto:a@b.example?subject=+attach", true},
      {"mailto:a@b.example?subject=attach%3Dx", true},
      {"mailto:a@b.example?body=please%20attach=the%20file", true},
      {"mailto:attach@b.example", true},
      {"mailto:a@b.example?subject=hi&body=x", true},
      {"https://a.example/?attach=x", true},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(shell::is_openable_link(url), ok) << url;
}

TEST(LinkPolicy, RefusedLinksNeverReachTheLauncher) {
  Harness h;
  for (const char* bad : {"mailto:a@b.example?attach=/etc/passwd", "mailto:a@b.example?Attachment=x",
                          "http://x\u00a0y", "http://x\u2028"}) {
    const auto r = h.call("plugin:shell|open", {{"path", bad}});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.value, std::string("not allowed to open: ") + bad);
  }
  EXPECT_TRUE(h.log->launched.empty());
}

// A launch runs off the dispatching thread, so the window goes on while the handler starts; a
// failed launch gives the page the launcher's own words.
TEST(LinkPolicy, LinksLaunchOffTheCallingThreadAndKeepTheLaunchersError) {
  Harness h;
  EXPECT_TRUE(h.call("plugin:shell|open", {{"path", "https://a.example/"}}).ok);
  h.log->launch_error = "no handler for https://b.example/";
  const auto r = h.call("plugin:shell|open", {{"path", "https://b.example/"}});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "no handler for https://b.example/");
  std::lock_guard lock(h.log->mu);
  ASSERT_EQ(h.log->launch_threads.size(), 2u);
  for (const auto& t : h.log->launch_threads) EXPECT_NE(t, std::this_thread::get_id());
}

}  // namespace
