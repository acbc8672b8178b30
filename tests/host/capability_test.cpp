/*
 * Tests the decision whether a window may call a command. resolve_capability turns the list of
 * permissions into an authority, and its check() takes the command key, the window label and
 * whether the caller is local. It returns nothing when the call is allowed and the refusal text
 * otherwise, so a true result means refused. The glob matcher is tested separately.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "capability.h"

namespace {

struct Case {
  const char* key;
  const char* window;
  bool local;
  bool allowed;
};

// Most refused rows change one thing in a granted call. "main2" shows that the label must match as
// a whole, the false flag that a remote caller gets nothing, and the trailing space and capital D
// that keys are compared exactly.
TEST(RuntimeAuthority, AllowsExactlyTheFiveGrantedCommandsForMain) {
  const vornax::RuntimeAuthority authority = vornax::resolve_capability(vornax::main_capability());
  const Case cases[] = {
      {"plugin:dialog|open", "main", true, true},
      {"plugin:dialog|save", "main", true, true},
      {"plugin:fs|write_text_file", "main", true, true},
      {"plugin:fs|read_file", "main", true, true},
      {"plugin:shell|open", "main", true, true},
      {"plugin:dialog|save", "settings", true, false},
      {"plugin:dialog|save", "main2", true, false},
      {"plugin:dialog|save", "", true, false},
      {"plugin:dialog|save", "main", false, false},
      {"plugin:fs|write_file", "main", true, false},
      {"plugin:fs|read_text_file", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:tray|set_menu", "main", true, false},
      {"plugin:opener|open_url", "main", true, false},
      {"plugin:dialog|message", "main", true, false},
      {"plugin:dialog|save ", "main", true, false},
      {"plugin:Dialog|save", "main", true, false},
  };
  for (const auto& c : cases) {
    const auto refusal = authority.check(c.key, c.window, c.local);
    if (c.allowed) {
      EXPECT_FALSE(refusal) << c.key << " from " << c.window;
    } else {
      ASSERT_TRUE(refusal) << c.key << " from " << c.window;
      // The text names the command but not the window, whichever of the two caused the refusal.
      EXPECT_EQ(*refusal, std::string("Command ") + c.key + " not allowed by ACL");
    }
  }
}

TEST(RuntimeAuthority, HoldsOneLocalEntryForMainPerCommand) {
  const auto authority = vornax::resolve_capability(vornax::main_capability());
  ASSERT_EQ(authority.allowed().size(), 5u);
  for (const auto& [key, grants] : authority.allowed()) {
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_TRUE(grants[0].local);
    EXPECT_EQ(grants[0].window_pattern, "main");
  }
}

TEST(RuntimeAuthority, DeniedEntriesWinOverAllowed) {
  // The first map allows and the second denies. "main" matches both and is refused; "other"
  // matches only the "*" entry and passes.
  vornax::RuntimeAuthority a({{"plugin:fs|read_file", {{true, "*"}}}}, {{"plugin:fs|read_file", {{true, "main"}}}});
  EXPECT_TRUE(a.check("plugin:fs|read_file", "main", true));
  EXPECT_FALSE(a.check("plugin:fs|read_file", "other", true));
}

// A permission that is not known must stop the whole resolution instead of being skipped.
TEST(Capability, UnknownPermissionIdentifierIsRejected) {
  vornax::Capability cap = vornax::main_capability();
  cap.permissions.push_back("fs:allow-everything");
  EXPECT_THROW(vornax::resolve_capability(cap), std::invalid_argument);
}

// A pattern has to cover the entire text. A star may stand for nothing, as "*" matches "", but a
// question mark needs exactly one character: "ma?n" matches "main" and not "man".
TEST(GlobMatch, MatchesStarsQuestionMarksAndLiterals) {
  struct G {
    const char* pattern;
    const char* text;
    bool match;
  };
  const G cases[] = {{"main", "main", true}, {"main", "mainx", false}, {"main", "mai", false},
                     {"m*", "main", true},   {"*", "", true},          {"ma?n", "main", true},
                     {"ma?n", "man", false}, {"*n", "main", true},     {"*x*", "main", false},
                     {"", "", true},         {"", "main", false}};
  for (const auto& c : cases) EXPECT_EQ(vornax::glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

}  // namespace
