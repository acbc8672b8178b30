/*
 * Compares the built application context with literal expected values: identity, the single
 * window, the granted permissions and the scripts given to the page. Each context test builds its
 * own context, so neither depends on the other. The last test takes the version parser alone, with
 * one input it must accept and several it must refuse by throwing.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "app_context.h"

namespace {

TEST(AppContext, CarriesTheIdentityAndTheWindowMain) {
  const vornax::AppContext ctx = vornax::build_app_context();
  EXPECT_EQ(ctx.product_name, "VORNAX08");
  EXPECT_EQ(ctx.version, "1.5.1");
  EXPECT_EQ(ctx.identifier, "com.quillon.VORNAX08TVK");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "VORNAX08");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.min_width, 1530);
  EXPECT_EQ(w.min_height, 865);
  // The starting width is expected to lie below the minimum of 1530, so raising it to that minimum
  // fails here.
  EXPECT_LT(w.width, w.min_width);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.create);
  EXPECT_FALSE(w.drag_drop_enabled);
  EXPECT_EQ(w.additional_browser_args, "--enable-features=WebHID");
  EXPECT_EQ(ctx.package.version.major, 1u);
  EXPECT_EQ(ctx.package.version.minor, 5u);
  EXPECT_EQ(ctx.package.version.patch, 1u);
}

TEST(AppContext, GrantsTheCapabilityAndCarriesThePageScripts) {
  const vornax::AppContext ctx = vornax::build_app_context();
  EXPECT_EQ(ctx.capability.identifier, "main-dialog-capability");
  EXPECT_EQ(ctx.capability.permissions,
            (std::vector<std::string>{"dialog:allow-open", "dialog:allow-save", "fs:allow-write-text-file",
                                      "fs:allow-read-file", "shell:allow-open"}));
  // check() returns a refusal, so a false result means the command is allowed.
  EXPECT_FALSE(ctx.authority.check("plugin:dialog|save", "main", true));
  ASSERT_NE(ctx.assets, nullptr);
  EXPECT_NE(ctx.internals_script.find("__APP_HOST_INTERNALS__"), std::string_view::npos);
  ASSERT_EQ(ctx.global_api_scripts.size(), 5u);
  const char* members[] = {"core", "dialog", "fs", "opener", "shell"};
  // Starts at 1, so script 0 is only counted. Script 3, for example, must contain "host.opener =".
  for (std::size_t i = 1; i < 5; ++i)
    EXPECT_NE(ctx.global_api_scripts[i].find(std::string("host.") + members[i] + " ="), std::string_view::npos)
        << members[i];
  EXPECT_FALSE(ctx.tray_icon_png.empty());
}

TEST(SemVer, ParsesOnlyPlainTripletsOfNumbers) {
  const auto v = vornax::parse_semver("10.0.23");
  EXPECT_EQ(v.major, 10u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.patch, 23u);
  // A leading zero is refused, as in "01.5.1", while the lone 0 in "10.0.23" above is fine.
  for (const char* bad : {"", "1", "1.5", "1.5.", "1.5.1.0", "1.5.1-rc1", "01.5.1", "a.b.c", "1..1", " 1.5.1"})
    EXPECT_THROW(vornax::parse_semver(bad), std::invalid_argument) << bad;
}

}  // namespace
