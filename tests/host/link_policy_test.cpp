#include <glib.h>
#include <gtest/gtest.h>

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

}  // namespace
