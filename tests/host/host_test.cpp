/*
 * Checks how the application sets up its tray and window, reacts to their events and changes the
 * tray's language, using a harness that records the calls made on the host. A test builds a
 * Harness, in most cases runs setup_application, then fires events or commands and compares the
 * record in `log`. take() hands over the recorded calls and empties the list, so each comparison
 * covers only what happened since the last one. Tests that expect "request_exit 0" first mark the
 * loop as running.
 */
#include <gtest/gtest.h>

#include "harness.h"

namespace {

using testing_host::FakeOptions;
using testing_host::Harness;
using Calls = std::vector<std::string>;

TEST(SetupApplication, BuildsTheTrayKeepsItAndInstallsTheCloseHandler) {
  Harness h;
  auto app = h.app();
  testing::internal::CaptureStderr();
  // setup_application returns an error or nothing, so false means success here.
  ASSERT_FALSE(vornax::setup_application(app));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(h.log->tray_built);
  EXPECT_EQ(h.log->tray.tooltip, "VORNAX08");
  EXPECT_TRUE(h.log->tray.menu_on_left_click);
  ASSERT_EQ(h.log->tray.menu.items.size(), 1u);
  EXPECT_EQ(h.log->tray.menu.items[0].id, "quit");
  EXPECT_EQ(h.log->tray.menu.items[0].text, "退出");
  EXPECT_TRUE(h.log->tray.menu.items[0].enabled);
  ASSERT_TRUE(h.log->tray.icon);
  EXPECT_EQ(h.log->tray.icon->width, 256u);
  // RGBA takes four bytes a pixel; a 256 by 256 image would need 262144.
  EXPECT_EQ(h.log->tray.icon->rgba.size(), 256u * h.log->tray.icon->height * 4);
  EXPECT_TRUE(app.try_state<shell::TrayIcon>());

  ASSERT_TRUE(h.log->window_handler);
  shell::WindowEvent close{shell::WindowEvent::Kind::CloseRequested, false};
  h.log->window_handler(close);
  EXPECT_TRUE(close.prevent_close);
  // The flag starts as false in both events, so the handler must set it for a close request and
  // leave it alone for anything else.
  shell::WindowEvent other{shell::WindowEvent::Kind::Other, false};
  h.log->window_handler(other);
  EXPECT_FALSE(other.prevent_close);
  // Taken after both events, so it also shows that the second one caused no call.
  EXPECT_EQ(h.log->take(), Calls{"hide main"});
}

TEST(SetupApplication, CloseWithoutAShownTrayHidesAndQuits) {
  Harness h(FakeOptions{.tray_hidden = true});
  h.core->loop_running = true;
  auto app = h.app();
  ASSERT_FALSE(vornax::setup_application(app));
  shell::WindowEvent close{shell::WindowEvent::Kind::CloseRequested, false};
  h.log->window_handler(close);
  EXPECT_TRUE(close.prevent_close);  // the window is not torn down under the quitting loop
  // With a shown tray, closing only hides the window; without one there would be no way back to
  // it, so the program quits as well. Hiding comes first.
  EXPECT_EQ(h.log->take(), (Calls{"hide main", "request_exit 0"}));
}

TEST(SetupApplication, UndecodableTrayImageWarnsOnceAndGoesOnWithoutIcon) {
  Harness h;
  // Starts with the eight bytes of the PNG signature, so it passes for a PNG until it is decoded.
  h.core->context.tray_icon_png = "\x89PNG\r\n\x1a\nbroken";
  auto app = h.app();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vornax::setup_application(app));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "⚠️ 无法加载图标 icons/favicon.png\n");
  // Counts UTF-8 bytes: 6 for the sign with its variation selector, 18 for the six Chinese
  // characters, 17 for the path, and 3 for two spaces and the newline.
  EXPECT_EQ(err.size(), 44u);
  EXPECT_TRUE(h.log->tray_built);
  EXPECT_FALSE(h.log->tray.icon);
}

TEST(SetupApplication, FailsWithTheTrayErrorAndSucceedsWithoutWindow) {
  Harness failing(FakeOptions{.fail_tray = true});
  auto app = failing.app();
  const auto err = vornax::setup_application(app);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "no tray");

  Harness windowless(FakeOptions{.with_window = false});
  auto app2 = windowless.app();
  EXPECT_FALSE(vornax::setup_application(app2));
  // Setup succeeds without a window; there is just nothing to attach a close handler to.
  EXPECT_FALSE(windowless.log->window_handler);
}

TEST(Handlers, TrayAndSecondLaunchBringTheWindowForward) {
  using K = shell::TrayEvent::Kind;
  using B = shell::MouseButton;
  using S = shell::ButtonState;
  const Calls forward{"unminimize main", "show main", "focus main"};
  // Press and release of the left button each bring the window forward, so a full click does it
  // twice. Other buttons, double clicks and pointer movement do nothing.
  const std::pair<shell::TrayEvent, Calls> cases[] = {
      {{K::Click, B::Left, S::Down}, forward}, {{K::Click, B::Left, S::Up}, forward},
      {{K::Click, B::Right, S::Down}, {}},     {{K::Click, B::Middle, S::Up}, {}},
      {{K::DoubleClick, B::Left, S::Down}, {}}, {{K::Enter, B::Left, S::Down}, {}},
      {{K::Leave, B::Left, S::Down}, {}},
  };
  Harness h;
  auto app = h.app();
  for (const auto& [event, calls] : cases) {
    vornax::on_tray_icon_event(app, event);
    EXPECT_EQ(h.log->take(), calls) << static_cast<int>(event.kind) << "/" << static_cast<int>(event.button);
  }
  vornax::on_second_instance(app, {"/bin/x", "a"}, "/tmp");
  // A second launch shows and focuses the window but, unlike a tray click, does not unminimize it.
  EXPECT_EQ(h.log->take(), (Calls{"show main", "focus main"}));

  Harness windowless(FakeOptions{.with_window = false});
  auto app2 = windowless.app();
  vornax::on_tray_icon_event(app2, {K::Click, B::Left, S::Down});
  vornax::on_second_instance(app2, {}, "");
  EXPECT_EQ(windowless.log->take(), Calls{});
}

TEST(Handlers, OnlyTheExactQuitIdEndsTheProgram) {
  Harness h;
  h.core->loop_running = true;
  auto app = h.app();
  // Near misses in case, trailing space and length, to show that the id is compared whole.
  for (const char* id : {"Quit", "quit ", "qui", "", "quitx"}) vornax::on_tray_menu_event(app, {id});
  EXPECT_EQ(h.log->take(), Calls{});
  vornax::on_tray_menu_event(app, {"quit"});
  EXPECT_EQ(h.log->take(), Calls{"request_exit 0"});
}

TEST(UpdateTrayLanguage, RelabelsTheQuitItemAndAnswersNull) {
  Harness h;
  auto app = h.app();
  ASSERT_FALSE(vornax::setup_application(app));
  // The capitals in "EN" matter: it is not taken for English and gets the same label as at setup.
  const std::pair<const char*, const char*> cases[] = {{"en_US", "Quit"}, {"zh-Hant", "離開"}, {"EN", "退出"}};
  for (const auto& [lang, label] : cases) {
    const auto r = h.call("update_tray_language", {{"lang", lang}});
    EXPECT_TRUE(r.ok) << lang;
    EXPECT_EQ(r.value, nullptr);
    EXPECT_EQ(h.log->last_tray_label(), label);
    EXPECT_EQ(h.log->tray_menus.back().items.size(), 1u);
    EXPECT_EQ(h.log->tray_menus.back().items[0].id, "quit");
  }
  // Choosing the relabelled item still ends the program.
  h.core->loop_running = true;
  // Discards earlier calls so that the check below sees only the effect of the menu event.
  h.log->take();
  h.log->on_menu(shell::MenuEvent{h.log->tray_menus.back().items[0].id});
  EXPECT_EQ(h.log->take(), Calls{"request_exit 0"});
}

TEST(UpdateTrayLanguage, RejectsBadArgumentsAndLeavesTheTray) {
  Harness h;
  auto app = h.app();
  ASSERT_FALSE(vornax::setup_application(app));
  const std::size_t menus = h.log->tray_menus.size();
  // The argument is missing, a number, null, and present only under another name.
  for (const shell::Json& args : {shell::Json::object(), shell::Json{{"lang", 5}}, shell::Json{{"lang", nullptr}},
                                  shell::Json{{"language", "en"}}}) {
    const auto r = h.call("update_tray_language", args);
    EXPECT_FALSE(r.ok) << args;
    ASSERT_TRUE(r.value.is_string()) << args;
    const std::string text = r.value.get<std::string>();
    EXPECT_NE(text.find("`lang`"), std::string::npos) << text;
    EXPECT_NE(text.find("update_tray_language"), std::string::npos) << text;
  }
  // An unchanged count means that no refused call set a new menu.
  EXPECT_EQ(h.log->tray_menus.size(), menus);
}

TEST(UpdateTrayLanguage, WithoutTrayAnswersNullAndWhenTheMenuFailsRejectsNull) {
  // Setup is not run on this harness, so there is no tray to relabel; the command still succeeds.
  Harness bare;
  const auto r = bare.call("update_tray_language", {{"lang", "en"}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);

  Harness failing(FakeOptions{.fail_set_menu = true});
  auto app = failing.app();
  ASSERT_FALSE(vornax::setup_application(app));
  const auto f = failing.call("update_tray_language", {{"lang", "en"}});
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.value, nullptr);
  // The failed menu change leaves the label from setup in place.
  EXPECT_EQ(failing.log->last_tray_label(), "退出");
}

}  // namespace
