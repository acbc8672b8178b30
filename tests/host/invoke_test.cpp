/*
 * Tests the path of a message from the page to the host: which commands are let through, which
 * files and links they may touch, and what comes back. Calls go through the Harness, where
 * `next_save` and `next_open` set what the fake dialogs return, while `dialog_options` and
 * `launched` record what reached the native side. A path becomes usable only after a dialog has
 * returned it, so the order of calls matters in the file tests. The link rules are also tested
 * directly.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "link_policy.h"

namespace {

using testing_host::Harness;
using Json = shell::Json;

// A raw message, the window label and local flag it is sent with, and the exact text of its
// refusal.
struct Refusal {
  const char* label;
  bool local;
  std::string message;
  std::string answer;
};

TEST(Invoke, RefusesWhatTheCapabilityAndRouterDoNotAllow) {
  Harness h;
  // The dialog command appears twice, once from another window and once from "main" with the local
  // flag off; either is enough to refuse it. Plugin commands fail with the ACL text, unknown app
  // commands with "not found", and case counts in names.
  const Refusal cases[] = {
      {"main", true, R"({"cmd":"plugin:fs|write_file","args":{"path":"/tmp/x","contents":""}})",
       "Command plugin:fs|write_file not allowed by ACL"},
      {"main", true, R"({"cmd":"plugin:window|set_size","args":{"width":10}})",
       "Command plugin:window|set_size not allowed by ACL"},
      {"main", true, R"({"cmd":"plugin:opener|open_url","args":{"url":"https://a.example"}})",
       "Command plugin:opener|open_url not allowed by ACL"},
      {"other", true, R"({"cmd":"plugin:dialog|save","args":{}})", "Command plugin:dialog|save not allowed by ACL"},
      {"main", false, R"({"cmd":"plugin:dialog|save","args":{}})", "Command plugin:dialog|save not allowed by ACL"},
      {"main", true, R"({"cmd":"update_tray_languages","args":{"lang":"en"}})",
       "command update_tray_languages not found"},
      {"main", true, R"({"cmd":"Update_tray_language","args":{"lang":"en"}})", "command Update_tray_language not found"},
      {"main", true, R"(not json)", "invalid invoke message"},
      {"main", true, R"({"args":{}})", "invalid invoke message"},
      {"main", true, R"({"cmd":"update_tray_language","args":[1]})", "invalid invoke arguments: expected an object"},
  };
  for (const auto& c : cases) {
    const auto r = h.call(c.label, c.local, c.message);
    EXPECT_FALSE(r.ok) << c.message;
    EXPECT_EQ(r.value, c.answer) << c.message;
  }
}

// The process id in the name keeps test runs at the same time from sharing files.
std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("vornax-invoke-") + std::to_string(getpid()) + name))
      .string();
}

TEST(Invoke, WritesOnlyToPathsTheSaveDialogReturned) {
  Harness h;
  const std::string chosen = temp_path("-chosen.json");
  const std::string other = temp_path("-other.json");
  // The same call succeeds further down; the only difference is that the save dialog has returned
  // the path by then.
  EXPECT_EQ(h.call("plugin:fs|write_text_file", {{"path", chosen}, {"contents", "{}"}}).value, "forbidden path: " + chosen);

  h.log->next_save = chosen;
  const auto saved = h.call("plugin:dialog|save", {{"options", {{"defaultPath", "p.json"}}}});
  ASSERT_TRUE(saved.ok);
  EXPECT_EQ(saved.value, chosen);

  const auto wrote = h.call("plugin:fs|write_text_file", {{"path", chosen}, {"contents", "{\"a\":\"é\"}"}});
  EXPECT_TRUE(wrote.ok) << wrote.value;
  std::ifstream in(chosen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"a\":\"é\"}");

  // The third path begins with the permitted one but is not equal to it, so a match on the
  // beginning would wrongly let it through.
  for (const std::string& p : {other, std::string("relative.json"), chosen + "/../x.json", std::string("")}) {
    const auto r = h.call("plugin:fs|write_text_file", {{"path", p}, {"contents", "x"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "forbidden path: " + p);
  }
  // A saved path is not thereby readable.
  EXPECT_EQ(h.call("plugin:fs|read_file", {{"path", chosen}}).value, "forbidden path: " + chosen);
  std::filesystem::remove(chosen);
}

TEST(Invoke, ReadsOnlyPathsTheOpenDialogReturned) {
  Harness h;
  const std::string picked = temp_path("-picked.bin");
  // The length is given because the data starts with a zero byte, at which a plain C string would
  // end.
  std::ofstream(picked, std::ios::binary) << std::string("\x00\x01\xffhi", 5);
  EXPECT_EQ(h.call("plugin:fs|read_file", {{"path", picked}}).value, "forbidden path: " + picked);

  h.log->next_open = {picked};
  EXPECT_EQ(h.call("plugin:dialog|open", {{"options", Json::object()}}).value, picked);
  const auto read = h.call("plugin:fs|read_file", {{"path", picked}});
  ASSERT_TRUE(read.ok) << read.value;
  // Base64 of the five bytes: 00 01 ff gives "AAH/", and 68 69 gives "aGk=" with one padding sign.
  EXPECT_EQ(read.value, "AAH/aGk=");

  // No chosen file, as after a cancelled dialog, is answered with null and not with an error.
  h.log->next_open = {};
  EXPECT_EQ(h.call("plugin:dialog|open", {{"options", Json::object()}}).value, nullptr);
  std::filesystem::remove(picked);
}

TEST(Invoke, DialogOptionsOfTheWrongTypeAreDroppedNotFatal) {
  Harness h;
  h.log->next_open = {"/tmp/a.json", "/tmp/b.json"};
  struct Case {
    Json options;
    Json given;  // what the native dialog receives
  };
  const Json json_filter = {{"name", "JSON"}, {"extensions", {"json"}}};
  // A mistyped option is left out whole. Within `filters`, an item that is not an object is
  // dropped, a mistyped name becomes empty, a mistyped extension list becomes an empty one, and
  // items that are not strings are taken out of a list: "json", 3, null, "txt" leaves "json" and
  // "txt".
  const Case cases[] = {
      {{{"multiple", "yes"}, {"directory", 1}, {"title", 5}, {"defaultPath", {1}}}, Json::object()},
      {{{"filters", {{{"name", 5}, {"extensions", "json"}}, 7, json_filter}}},
       {{"filters", {{{"name", ""}, {"extensions", Json::array()}}, json_filter}}}},
      {{{"filters", {{{"name", "Mixed"}, {"extensions", {"json", 3, nullptr, "txt"}}}}}},
       {{"filters", {{{"name", "Mixed"}, {"extensions", {"json", "txt"}}}}}}},
      {{{"multiple", true}, {"title", "Pick"}, {"defaultPath", "/tmp"}, {"filters", "JSON"}},
       {{"multiple", true}, {"title", "Pick"}, {"defaultPath", "/tmp"}}},
  };
  for (const auto& c : cases) {
    const auto r = h.call("plugin:dialog|open", {{"options", c.options}});
    EXPECT_TRUE(r.ok) << c.options;
    EXPECT_EQ(h.log->dialog_options, c.given) << c.options;
  }
  // With `multiple` set the answer is an array of paths; the test above gets a single string
  // without it.
  EXPECT_EQ(h.call("plugin:dialog|open", {{"options", {{"multiple", true}}}}).value,
            (Json{"/tmp/a.json", "/tmp/b.json"}));
  EXPECT_TRUE(h.call("plugin:dialog|save", {{"options", {{"filters", {{{"name", 5}}}}}}}).ok);
  EXPECT_EQ(h.log->dialog_options, (Json{{"filters", {{{"name", ""}, {"extensions", Json::array()}}}}}));
  // Options that are not an object at all count as no options.
  EXPECT_TRUE(h.call("plugin:dialog|save", {{"options", "none"}}).ok);
  EXPECT_EQ(h.log->dialog_options, Json::object());
}

TEST(Invoke, OpensOnlyWebAndMailLinksWithoutAShell) {
  Harness h;
  EXPECT_TRUE(h.call("plugin:shell|open", {{"path", "https://example.com/a?b"}}).ok);
  EXPECT_TRUE(h.call("plugin:shell|open", {{"path", "mailto:someone@example.com"}}).ok);
  for (const char* bad : {"file:///etc/passwd", "/usr/bin/xterm", "javascript:alert(1)", "tel:123", "https://",
                          "http://a b", "vornax://localhost/index.html", "$(reboot)"}) {
    const auto r = h.call("plugin:shell|open", {{"path", bad}});
    EXPECT_FALSE(r.ok) << bad;
    EXPECT_EQ(r.value, std::string("not allowed to open: ") + bad);
  }
  // The list has just the two accepted links, in order, so none of the refused ones was launched.
  EXPECT_EQ(h.log->launched, (std::vector<std::string>{"https://example.com/a?b", "mailto:someone@example.com"}));
  EXPECT_FALSE(h.call("plugin:shell|open", {{"path", 5}}).ok);
}

TEST(LinkPolicy, AcceptsOnlyHttpHttpsAndMailto) {
  const std::pair<const char*, bool> cases[] = {
      {"http://example.com", true},   {"HTTPS://EXAMPLE.COM/x", true}, {"mailto:a@b.c", true},
      {"https://user@host/p", true},  {"mailto:", false},              {"http:example.com", false},
      {"https://:80/", false},        {"ftp://example.com", false},    {"file:///tmp/x", false},
      {"data:text/html,x", false},    {"https://a.example/\n", false}, {"", false},
      {"example.com", false},         {"https://a.example/ x", false},
  };
  for (const auto& [url, ok] : cases) EXPECT_EQ(shell::is_openable_link(url), ok) << url;
}

TEST(LinkPolicy, KeepsNavigationWithinTheAppOrigin) {
  // Beginning with the origin's text is not enough: "localhostx" and "localhost.evil.example" are
  // other hosts. After the host these cases allow the end, a path or a fragment.
  const std::pair<const char*, bool> cases[] = {
      {"vornax://localhost", true},          {"vornax://localhost/", true},
      {"vornax://localhost/index.html?productName=R5", true}, {"vornax://localhost#x", true},
      {"vornax://localhost.evil.example/", false}, {"vornax://localhostx/", false},
      {"vornax://other/", false},            {"https://example.com/", false},
      {"file:///home/user/x.html", false},   {"about:blank", false},
      {"data:text/html,hi", false},
  };
  for (const auto& [uri, ok] : cases) EXPECT_EQ(shell::is_app_origin(uri), ok) << uri;
}

}  // namespace
