// The host side of navigator.hid through the shell's invoke channel, over a scripted device
// source and chooser: what the page may see and do, in which order events reach it, and the
// checks on every call.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <iterator>

#include "harness.h"
#include "hid_descriptor_corpus.h"
#include "hid_service.h"
#include "temp_dir.h"

namespace {

using shell::hid::Bytes;
using shell::hid::InterfaceInfo;
using Json = shell::Json;

// The R5's two interfaces (testing/hid-socket/descriptors.json) in short.
const Bytes kCommand = {0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0, 0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x75, 0x08,
                        0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0};
const Bytes kUpdate = {0x06, 0x06, 0xFF, 0x09, 0x02, 0xA1, 0x01, 0x85, 0x0B, 0x75, 0x08, 0x95, 0x3F,
                       0x81, 0x02, 0x91, 0x02, 0xB1, 0x02, 0xC0};

InterfaceInfo r5(const std::string& id, const Bytes& descriptor, std::string physical = "usb-1") {
  InterfaceInfo i;
  i.id = id;
  i.vendor_id = 0xA8A4;
  i.product_id = 0x2255;
  i.product_name = "R5 Wired";
  i.physical = std::move(physical);
  i.descriptor = descriptor;
  i.node = "/dev/hidraw-" + id;
  return i;
}

// Records what the service asks of the device; opens answer at once unless held.
struct FakeSource final : shell::hid::DeviceSource {
  shell::hid::SourceEvents* events = nullptr;
  std::vector<std::string> calls;
  std::string open_error;
  bool hold_opens = false;
  std::deque<shell::hid::Done> held;
  Bytes feature_answer;
  bool stopped = false;

  void start(shell::hid::SourceEvents& e) override { events = &e; }
  void stop() override { stopped = true; }
  void open(const std::string& id, shell::hid::Done done) override {
    calls.push_back("open " + id);
    if (hold_opens) return held.push_back(std::move(done));
    done(open_error);
  }
  void close(const std::string& id) override { calls.push_back("close " + id); }
  void write(const std::string& id, Bytes bytes, shell::hid::Done done) override {
    calls.push_back("write " + id + " " + shell::hid::to_hex(bytes));
    done("");
  }
  void set_feature(const std::string& id, Bytes bytes, shell::hid::Done done) override {
    calls.push_back("set-feature " + id + " " + shell::hid::to_hex(bytes));
    done("");
  }
  void get_feature(const std::string& id, std::uint8_t report_id, std::size_t length, shell::hid::FeatureDone done) override {
    calls.push_back("get-feature " + id + " " + std::to_string(report_id) + " " + std::to_string(length));
    done("", feature_answer);
  }
};

struct Answer {
  bool done = false;
  bool ok = false;
  Json value;
};

struct Hid {
  testing_host::TempDir dir;
  std::string grants;
  testing_host::Harness h;
  FakeSource* source = nullptr;
  std::vector<std::vector<shell::hid::ChooserEntry>> shown;
  std::optional<std::string> choose;  // the chooser's answer: a physical device, or cancel
  // A held chooser stays open until answer_chooser is called; its new rows join `shown`.
  bool hold_chooser = false;
  std::function<void(std::optional<std::string>)> answer_chooser;
  std::vector<std::string> titles;
  std::string notices;
  std::string page = "no-page";
  // Whether the window saw the user's input before a call (and does again after each one).
  bool user_input = true;
  bool gesture = true;
  int pages = 0;
  // With a clock, the service's own: the time in ms, and its timers (when due, what to run).
  bool clocked = false;
  std::int64_t now = 1000;
  std::vector<std::pair<std::int64_t, std::function<void()>>> timers;

  Hid(bool with_clock = false) : grants(dir.path + "/hid-grants.json"), clocked(with_clock) { start(); }

  // Lets `ms` pass, running each timer that falls due, in order.
  void advance(std::int64_t ms) {
    const std::int64_t end = now + ms;
    for (;;) {
      auto next = std::min_element(timers.begin(), timers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      if (next == timers.end() || next->first > end) break;
      now = std::max(now, next->first);
      auto fn = std::move(next->second);
      timers.erase(next);
      fn();
    }
    now = end;
  }

  void start() {
    shell::hid::Platform p;
    auto s = std::make_unique<FakeSource>();
    source = s.get();
    p.source = std::move(s);
    p.grants_path = grants;
    p.chooser = [this](std::vector<shell::hid::ChooserEntry> rows, const shell::hid::ChooserTexts& texts,
                       std::function<void(std::optional<std::string>)> done) -> shell::hid::ChooserRows {
      shown.push_back(rows);
      titles.push_back(texts.title);
      if (!hold_chooser) {
        done(choose);
        return nullptr;
      }
      answer_chooser = std::move(done);
      return [this](std::vector<shell::hid::ChooserEntry> fresh) { shown.push_back(std::move(fresh)); };
    };
    p.log = [this](const std::string& line) { notices += line + "\n"; };
    p.take_user_input = [this] { return std::exchange(user_input, gesture); };
    if (clocked) {
      p.now_ms = [this] { return now; };
      p.later = [this](std::int64_t ms, std::function<void()> fn) { timers.emplace_back(now + ms, std::move(fn)); };
    }
    h.core->hid = std::make_unique<shell::hid::Service>(std::move(p));
    h.core->hid->start();
  }
  // A later run of the host over the same grants file.
  void restart() {
    h.core->hid.reset();
    start();
  }
  shell::hid::SourceEvents& events() { return *source->events; }

  // Each call carries the current page's name unless it names one itself.
  std::shared_ptr<Answer> send(const std::string& op, const Json& args = Json::object(), const std::string& label = "main",
                               bool local = true) {
    auto answer = std::make_shared<Answer>();
    Json with_page = args.is_object() ? args : Json::object();
    if (!with_page.contains("session")) with_page["session"] = page;
    h.core->dispatch(label, local, shell::PageMessage{"hid", "webhid|" + op, with_page.dump()}, [answer](bool ok, std::string v) {
      answer->done = true;
      answer->ok = ok;
      answer->value = Json::parse(v);
    });
    return answer;
  }
  // A call that answers at once.
  Answer call(const std::string& op, const Json& args = Json::object(), const std::string& label = "main", bool local = true) {
    auto a = send(op, args, label, local);
    EXPECT_TRUE(a->done) << op << " did not answer";
    return *a;
  }
  // A new page in the window: it names itself, and later calls carry that name.
  std::string session() {
    page = "page-" + std::to_string(++pages);
    EXPECT_EQ(call("session").value["session"], page);
    return page;
  }
  std::vector<std::string> device_ids() {
    std::vector<std::string> out;
    for (const auto& d : call("get_devices").value) out.push_back(d["id"]);
    return out;
  }
  std::string take_calls() {
    std::string out;
    for (const auto& c : source->calls) out += c + "; ";
    source->calls.clear();
    return out;
  }
};

std::string error_name(const Answer& a) { return a.ok ? "" : a.value.value("name", ""); }
std::string error_message(const Answer& a) { return a.ok ? "" : a.value.value("message", ""); }

// Attaches the R5's interfaces and lets the page's chooser grant them.
void grant_r5(Hid& hid) {
  hid.events().attached(r5("a", kCommand));
  hid.events().attached(r5("b", kUpdate));
  hid.choose = "usb-1";
  ASSERT_TRUE(hid.call("request_device", {{"filters", Json::array()}}).ok);
}

TEST(HidService, ANeverGrantedDeviceIsInvisibleAndUntouchable) {
  Hid hid;
  hid.session();
  hid.events().attached(r5("a", kCommand));
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
  for (const char* op : {"open", "send_report", "receive_feature_report"}) {
    const auto a = hid.call(op, {{"id", "h1"}, {"reportId", 0}, {"data", "00"}});
    EXPECT_EQ(error_name(a), "NotFoundError") << op;
  }
  EXPECT_EQ(hid.take_calls(), "") << "nothing reached the device";
  EXPECT_TRUE(hid.call("close", {{"id", "h1"}}).ok);
}

TEST(HidService, OnlyTheMainWindowOfTheAppsOwnOriginMayCall) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  for (const char* op : {"session", "get_devices", "request_device", "open", "send_report"}) {
    const auto other = hid.call(op, {{"id", "h1"}}, "second", true);
    EXPECT_EQ(error_name(other), "SecurityError") << op;
    const auto foreign = hid.call(op, {{"id", "h1"}}, "main", false);
    EXPECT_EQ(error_name(foreign), "SecurityError") << op;
  }
  EXPECT_EQ(hid.shown.size(), 1u) << "no chooser for a refused call";
  EXPECT_EQ(hid.take_calls(), "");
  EXPECT_EQ(error_name(hid.call("nonsense")), "NotSupportedError");
}

TEST(HidService, OnlyTheWindowsCurrentPageMayCall) {
  Hid hid;
  EXPECT_EQ(error_name(hid.call("get_devices")), "InvalidStateError") << "no page has started";
  EXPECT_EQ(error_name(hid.call("session", {{"session", ""}})), "TypeError");
  const auto first = hid.session();
  grant_r5(hid);
  hid.session();
  for (const char* op : {"get_devices", "request_device", "open", "send_report", "forget"}) {
    const auto stale = hid.call(op, {{"id", "h1"}, {"session", first}, {"filters", Json::array()}, {"reportId", 0}, {"data", "55"}});
    EXPECT_EQ(error_name(stale), "InvalidStateError") << op;
  }
  EXPECT_EQ(hid.shown.size(), 1u) << "only the first page's chooser";
  EXPECT_EQ(hid.call("get_devices").value.size(), 2u) << "the stale forget did nothing";
}

TEST(HidService, TheChooserListsPhysicalDevicesAndGrantsEveryInterfaceOfTheChosenOne) {
  Hid hid;
  hid.session();
  hid.events().attached(r5("a", kCommand));
  hid.events().attached(r5("b", kUpdate));
  InterfaceInfo locked = r5("c", kCommand, "usb-2");
  locked.product_id = 0x2256;
  locked.access_problem = "no permission on /dev/hidraw-c";
  hid.events().attached(locked);
  InterfaceInfo other = r5("d", kCommand, "usb-3");
  other.vendor_id = 0x0F0F;
  hid.events().attached(other);

  hid.choose = "usb-1";
  const auto chosen = hid.call("request_device", {{"filters", Json::parse(R"([{"vendorId":43172}])")}});
  ASSERT_TRUE(chosen.ok) << chosen.value;
  ASSERT_EQ(hid.shown.size(), 1u);
  const auto& rows = hid.shown[0];
  ASSERT_EQ(rows.size(), 2u) << "one row per physical device that matches";
  EXPECT_EQ(rows[0].physical, "usb-1");
  EXPECT_EQ(rows[0].name, "R5 Wired");
  EXPECT_EQ(rows[0].problem, "");
  EXPECT_EQ(rows[1].physical, "usb-2");
  EXPECT_EQ(rows[1].problem, "no permission on /dev/hidraw-c");
  // Both interfaces of the chosen device, the update channel's too.
  ASSERT_EQ(chosen.value.size(), 2u);
  EXPECT_EQ(chosen.value[0]["collections"][1]["usagePage"], 0xFF01);
  EXPECT_EQ(chosen.value[1]["collections"][0]["usagePage"], 0xFF06);
  EXPECT_EQ(chosen.value[1]["collections"][0]["inputReports"][0]["reportId"], 11);
  EXPECT_EQ(hid.device_ids(), (std::vector<std::string>{"h1", "h2"}));

  hid.restart();  // the grant outlives the run
  hid.session();
  hid.events().attached(r5("a", kCommand));
  hid.events().attached(r5("b", kUpdate));
  EXPECT_EQ(hid.device_ids().size(), 2u);
}

TEST(HidService, ACancelledOrRefusedRequestGrantsNothing) {
  Hid hid;
  hid.session();
  hid.events().attached(r5("a", kCommand));
  hid.choose.reset();
  const auto cancelled = hid.call("request_device", {{"filters", Json::array()}});
  EXPECT_TRUE(cancelled.ok);
  EXPECT_EQ(cancelled.value, Json::array());
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
  EXPECT_TRUE(hid.call("request_device", {{"filters", Json::parse(R"([{"usagePage":65286}])")}}).ok);
  EXPECT_EQ(hid.shown.back().size(), 0u) << "a device that matches no filter is not listed";
  EXPECT_EQ(error_name(hid.call("request_device", {{"filters", Json::parse(R"([{"usage":2}])")}})), "TypeError");
  EXPECT_EQ(error_name(hid.call("request_device")), "TypeError");
}

// The standard's order of checks (the gesture before the filters) and its filter rules: no
// empty filter, no empty exclusion list, a vendor id read as an unsigned long; an excluded
// interface is neither offered nor granted.
TEST(HidService, RequestsCheckTheGestureFirstAndHonourExclusionFilters) {
  Hid hid;
  hid.session();
  hid.events().attached(r5("a", kCommand));
  hid.events().attached(r5("b", kUpdate));
  InterfaceInfo other = r5("c", kCommand, "usb-2");
  other.product_id = 0x2256;
  hid.events().attached(other);
  const auto request = [&](const char* options) { return hid.call("request_device", Json::parse(options)); };

  hid.user_input = false;
  EXPECT_EQ(error_name(request(R"({"filters":[{}]})")), "SecurityError");
  struct Case {
    const char* options;
    const char* error;
  };
  const Case refused[] = {
      {R"({"filters":[{}]})", "TypeError"},
      {R"({"filters":[{"vendorId":43172},{}]})", "TypeError"},
      {R"({"filters":[],"exclusionFilters":[]})", "TypeError"},
      {R"({"filters":[],"exclusionFilters":[{}]})", "TypeError"},
      {R"({"filters":[],"exclusionFilters":[{"usage":1}]})", "TypeError"},
      {R"({"exclusionFilters":[{"vendorId":1}]})", "TypeError"},
  };
  for (const auto& c : refused) EXPECT_EQ(error_name(request(c.options)), c.error) << c.options;
  EXPECT_TRUE(hid.shown.empty()) << "no chooser for a refused request";

  hid.choose.reset();
  ASSERT_TRUE(request(R"({"filters":[{"vendorId":4338084}]})").ok);
  EXPECT_EQ(hid.shown.back().size(), 0u) << "0x4236A4 is an unsigned long that no device has";
  ASSERT_TRUE(request(R"({"filters":[{"vendorId":43172}],"exclusionFilters":[{"vendorId":43172,"productId":8790}]})").ok);
  ASSERT_EQ(hid.shown.back().size(), 1u);
  EXPECT_EQ(hid.shown.back()[0].physical, "usb-1");

  // An excluded device is not offered, and an answer naming it anyway grants nothing.
  hid.choose = "usb-1";
  EXPECT_EQ(request(R"({"filters":[{"usagePage":65281}],"exclusionFilters":[{"vendorId":43172,"productId":8789}]})").value, Json::array());
  ASSERT_EQ(hid.shown.back().size(), 1u);
  EXPECT_EQ(hid.shown.back()[0].physical, "usb-2");
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
  // An interface is excluded on its own: the mouse is still offered through its update
  // interface, and as the standard says every interface of the chosen device is granted.
  const auto granted = request(R"({"filters":[{"usagePage":65286}],"exclusionFilters":[{"usagePage":65281}]})");
  ASSERT_EQ(hid.shown.back().size(), 1u);
  ASSERT_EQ(granted.value.size(), 2u) << granted.value;
  EXPECT_EQ(granted.value[0]["usesReportIds"], false);
  EXPECT_EQ(granted.value[1]["usesReportIds"], true);
  EXPECT_EQ(hid.device_ids(), (std::vector<std::string>{"h1", "h2"}));
}

// The chooser lists devices as they come and go while it is open, in the app's language.
TEST(HidService, AnOpenChooserFollowsPlugsAndSpeaksTheAppsLanguage) {
  Hid hid;
  hid.session();
  hid.hold_chooser = true;
  hid.h.core->hid->set_language("es_ES");
  auto request = hid.send("request_device", Json::parse(R"({"filters":[{"usagePage":65281}]})"));
  ASSERT_EQ(hid.shown.size(), 1u);
  EXPECT_EQ(hid.shown[0].size(), 0u);
  EXPECT_EQ(hid.titles.back(), "Conectar un dispositivo");
  hid.events().attached(r5("b", kUpdate));  // matches no filter
  hid.events().attached(r5("a", kCommand));
  InterfaceInfo second = r5("c", kCommand, "usb-2");
  second.product_name = "R5 Receiver";
  hid.events().attached(second);
  ASSERT_EQ(hid.shown.size(), 4u);
  EXPECT_EQ(hid.shown[1].size(), 0u);
  ASSERT_EQ(hid.shown[3].size(), 2u);
  EXPECT_EQ(hid.shown[3][1].name, "R5 Receiver");
  hid.events().detached("c");
  ASSERT_EQ(hid.shown.back().size(), 1u);
  EXPECT_EQ(hid.shown.back()[0].physical, "usb-1");
  EXPECT_FALSE(request->done);
  hid.answer_chooser("usb-1");
  ASSERT_TRUE(request->done);
  EXPECT_EQ(request->value.size(), 2u) << "both interfaces of the mouse plugged in meanwhile";
  const auto after = hid.shown.size();
  hid.events().attached(second);
  EXPECT_EQ(hid.shown.size(), after) << "a closed chooser is not told";

  hid.h.core->hid->set_language("xx_XX");
  hid.send("request_device", Json::parse(R"({"filters":[]})"));
  EXPECT_EQ(hid.titles.back(), "连接设备") << "an unknown code gets the tray's default language";
  hid.h.core->hid->set_language("en_US");
}

// The chooser takes the tray's codes as the tray does: exact, case-sensitive, "uk-UA" with its
// hyphen; anything else, and the time before the page names one, gets the tray's default.
TEST(HidChooserTexts, FollowTheTraysCodes) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US", "Connect a device"}, {"es_MX", "Conectar un dispositivo"}, {"nn_NO", "Koble til en enhet"},
      {"uk-UA", "Підключити пристрій"}, {"zh_HK", "連接裝置"}, {"zh-Hans", "连接设备"}, {"ar", "توصيل جهاز"},
      {"uk_UA", "连接设备"}, {"EN", "连接设备"}, {"en-US", "连接设备"}, {"", "连接设备"},
  };
  for (const auto& [code, title] : cases) EXPECT_EQ(shell::hid::chooser_texts(code).title, title) << code;
  Hid hid;
  hid.session();
  hid.call("request_device", {{"filters", Json::array()}});
  EXPECT_EQ(hid.titles.back(), "连接设备");
  // The page's language command, which relabels the tray, reaches the chooser too.
  ASSERT_TRUE(hid.h.call("update_tray_language", Json{{"lang", "de_DE"}}).ok);
  hid.call("request_device", {{"filters", Json::array()}});
  EXPECT_EQ(hid.titles.back(), "Gerät verbinden");
}

// forget() names every interface it revoked, also one that went away since the grant, and an
// open under way when the grant goes ends refused, the device closed again.
TEST(HidService, ForgetNamesWhatItRevokedAndStopsAnOpenUnderWay) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  hid.source->hold_opens = true;
  auto opening = hid.send("open", {{"id", "h1"}});
  const auto forgot = hid.call("forget", {{"id", "h2"}});
  EXPECT_EQ(forgot.value, Json::parse(R"(["h1","h2"])"));
  hid.take_calls();
  hid.source->held.front()("");
  EXPECT_EQ(error_name(*opening), "InvalidStateError");
  EXPECT_EQ(hid.take_calls(), "close a; ");
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}})), "NotFoundError") << "the page's forgotten device is the host's unknown one";

  // Granted again, then unplugged: forgetting the page's object still revokes the grant.
  hid.source->hold_opens = false;
  hid.choose = "usb-1";
  ASSERT_EQ(hid.call("request_device", {{"filters", Json::array()}}).value.size(), 2u);
  hid.events().detached("a");
  hid.events().detached("b");
  EXPECT_EQ(hid.call("forget", {{"id", "h1"}}).value, Json::parse(R"(["h1","h2"])"));
  hid.events().attached(r5("a", kCommand));
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
  EXPECT_EQ(hid.call("forget", {{"id", "h1"}}).value, Json::array()) << "nothing left to revoke";
}

TEST(HidService, ReportsAreFramedAsTheDescriptorSaysAndOversizedOnesNeverWritten) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  EXPECT_EQ(error_name(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "55"}})), "InvalidStateError");
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  ASSERT_TRUE(hid.call("open", {{"id", "h2"}}).ok);
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}})), "InvalidStateError");
  hid.take_calls();

  EXPECT_TRUE(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "550f01"}}).ok);
  EXPECT_TRUE(hid.call("send_report", {{"id", "h2"}, {"reportId", 11}, {"data", "0100"}}).ok);
  EXPECT_EQ(hid.take_calls(), "write a 00550f01; write b 0b0100; ");

  const auto big = hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", std::string(130, 'a')}});
  EXPECT_EQ(error_name(big), "NotAllowedError");
  EXPECT_NE(error_message(big).find("at most 64 bytes, not 65"), std::string::npos);
  // The standard's rule: id 0 exactly when the interface numbers no reports (TypeError); an id
  // of the right kind that the descriptor does not have is refused before any write.
  struct IdCase {
    const char* op;
    const char* device;
    int report_id;
    const char* error;
  };
  const IdCase ids[] = {
      {"send_report", "h2", 0, "TypeError"},
      {"send_report", "h1", 5, "TypeError"},
      {"send_report", "h2", 12, "NotAllowedError"},
      {"send_feature_report", "h2", 0, "TypeError"},
      {"send_feature_report", "h1", 11, "TypeError"},
      {"receive_feature_report", "h2", 0, "TypeError"},
      {"receive_feature_report", "h1", 1, "TypeError"},
      {"receive_feature_report", "h2", 12, "NotAllowedError"},
  };
  for (const auto& c : ids)
    EXPECT_EQ(error_name(hid.call(c.op, {{"id", c.device}, {"reportId", c.report_id}, {"data", "01"}})), c.error)
        << c.op << " " << c.device << " " << c.report_id;
  EXPECT_EQ(error_name(hid.call("send_report", {{"id", "h1"}, {"reportId", 300}, {"data", "01"}})), "TypeError");
  EXPECT_EQ(error_name(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "0g"}})), "TypeError");
  EXPECT_EQ(hid.take_calls(), "") << "nothing refused reached the device";

  // Feature reports: the update interface has one (id 11, 63 bytes); its answer keeps the id.
  hid.source->feature_answer = {0x0B, 0x01, 0x02};
  const auto feature = hid.call("receive_feature_report", {{"id", "h2"}, {"reportId", 11}});
  EXPECT_EQ(feature.value, "0b0102");
  EXPECT_EQ(error_name(hid.call("receive_feature_report", {{"id", "h1"}, {"reportId", 0}})), "NotAllowedError");
  EXPECT_TRUE(hid.call("send_feature_report", {{"id", "h2"}, {"reportId", 11}, {"data", "09"}}).ok);
  EXPECT_EQ(hid.take_calls(), "get-feature b 11 64; set-feature b 0b09; ");
}

TEST(HidService, EventsReachThePageInOrderAndAWriteAnswersBeforeItsReply) {
  Hid hid;
  const auto session = hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);

  // The device answers during the write: the write's answer still comes first.
  std::vector<std::string> order;
  auto poll = hid.send("events", {{"session", session}});
  EXPECT_FALSE(poll->done) << "a poll waits for an event";
  auto write = hid.send("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "550e"}});
  if (write->done) order.push_back("write");
  hid.events().input("a", {0xAA, 0x0E});
  if (poll->done) order.push_back("input");
  EXPECT_EQ(order, (std::vector<std::string>{"write", "input"}));
  EXPECT_EQ(poll->value["events"], Json::parse(R"([{"type":"input","id":"h1","reportId":0,"data":"aa0e"}])"));

  // Events while no poll waits are kept, and the next poll takes them all, in order.
  hid.events().input("a", {0x01});
  hid.events().input("b", {0x0B, 0x05});  // not open: nothing
  hid.events().input("a", {0x02});
  hid.events().detached("a");
  hid.events().attached(r5("a2", kCommand));
  const auto batch = hid.call("events", {{"session", session}});
  EXPECT_EQ(batch.value["events"].size(), 4u) << batch.value;
  EXPECT_EQ(batch.value["events"][0]["data"], "01");
  EXPECT_EQ(batch.value["events"][1]["data"], "02");
  EXPECT_EQ(batch.value["events"][2], Json::parse(R"({"type":"disconnect","id":"h1"})"));
  EXPECT_EQ(batch.value["events"][3]["type"], "connect");
  EXPECT_EQ(batch.value["events"][3]["device"]["id"], "h3") << "a plugged-in interface gets a new id";

  // A device never granted makes no events.
  InterfaceInfo stranger = r5("z", kCommand, "usb-9");
  stranger.product_name = "Other";
  stranger.vendor_id = 0x1234;
  hid.events().attached(stranger);
  auto quiet = hid.send("events", {{"session", session}});
  EXPECT_FALSE(quiet->done);
}

TEST(HidService, AStreamingDeviceReachesThePageInBatchesWhileAnswersAndPlugsGoAtOnce) {
  Hid hid(true);
  const auto session = hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  ASSERT_TRUE(hid.call("open", {{"id", "h2"}}).ok);
  const auto data_of = [](const Answer& a) {
    std::vector<std::string> out;
    for (const auto& e : a.value["events"]) out.push_back(e.value("data", e.value("type", "")));
    return out;
  };

  // A report after a quiet while goes at once; the next ones wait for the batch period.
  auto poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0x01});
  ASSERT_TRUE(poll->done);
  EXPECT_EQ(data_of(*poll), (std::vector<std::string>{"01"}));
  poll = hid.send("events", {{"session", session}});
  hid.advance(1);
  hid.events().input("a", {0x02});
  hid.advance(1);
  hid.events().input("a", {0x03});
  EXPECT_FALSE(poll->done) << "streamed reports wait for the period";
  ASSERT_EQ(hid.timers.size(), 1u) << "one timer per batch";
  hid.advance(shell::hid::Service::kBatchPeriodMs);
  ASSERT_TRUE(poll->done);
  EXPECT_EQ(data_of(*poll), (std::vector<std::string>{"02", "03"}));

  // A plug event does not wait, and takes what waited before it along, in order.
  poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0x04});
  EXPECT_FALSE(poll->done);
  hid.events().detached("b");
  ASSERT_TRUE(poll->done);
  EXPECT_EQ(data_of(*poll), (std::vector<std::string>{"04", "disconnect"}));
  hid.advance(100);
  EXPECT_TRUE(hid.timers.empty());

  // After a write to an interface its reports go at once (the answer may be among them), also
  // when they come while no poll waits; other interfaces' reports still wait.
  ASSERT_TRUE(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "550e"}}).ok);
  hid.events().input("a", {0xAA, 0x0E});
  poll = hid.send("events", {{"session", session}});
  ASSERT_TRUE(poll->done) << "the answer waited for no period";
  EXPECT_EQ(data_of(*poll), (std::vector<std::string>{"aa0e"}));
  poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0xAA, 0x0F});
  ASSERT_TRUE(poll->done);
  hid.advance(shell::hid::Service::kAnswerWindowMs);
  poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0x05});
  ASSERT_TRUE(poll->done) << "the first after a quiet while";
  poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0x06});
  EXPECT_FALSE(poll->done) << "the window after the write is over: the stream waits again";
  hid.advance(shell::hid::Service::kBatchPeriodMs);
  EXPECT_TRUE(poll->done);

  // A new page's session leaves no timer of the old one to act for it.
  poll = hid.send("events", {{"session", session}});
  hid.events().input("a", {0x07});
  hid.events().input("a", {0x08});
  hid.session();
  EXPECT_TRUE(poll->done);
  EXPECT_EQ(poll->value, Json::parse(R"({"ended":true})"));
  hid.advance(100);
}

// What each answer carries of the listed interfaces: "whole" (the record with its collections)
// or "id" (the id alone), as the interfaces' ids in order.
std::string records(const Json& list) {
  std::string out;
  for (const auto& d : list) {
    if (!out.empty()) out += " ";
    out += d["id"].get<std::string>() + (d.contains("collections") ? " whole" : d.size() == 1 ? " id" : " other");
  }
  return out;
}

// A page keeps the object it made of each interface until its disconnect: it gets each record
// whole once (in whichever answer leaves first) and afterwards its id alone; a new page starts
// afresh, and the answer of a chooser whose page has gone tells the next page nothing.
TEST(HidService, APageGetsEachRecordWholeOnceThenItsIdAlone) {
  Hid hid;
  const auto first = hid.session();
  grant_r5(hid);  // the chooser's answer had h1 and h2 whole
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 id h2 id");
  EXPECT_EQ(records(hid.call("request_device", {{"filters", Json::array()}}).value), "h1 id h2 id");

  // A plugged-in interface: whole in the list while its connect event still waits for a poll,
  // and the connect event is whole too; one that the poll gave first is listed by its id.
  hid.events().attached(r5("c", kUpdate));
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 id h2 id h3 whole");
  auto events = hid.call("events", {{"session", first}}).value["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0]["device"].contains("collections")) << events;
  hid.events().attached(r5("d", kUpdate));
  events = hid.call("events", {{"session", first}}).value["events"];
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["device"]["id"], "h4");
  EXPECT_TRUE(events[0]["device"].contains("collections")) << events;
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 id h2 id h3 id h4 id");
  // Plugged in again, an interface has a new id, and the page a new object (in the listed order
  // of the source's ids: c is listed before d).
  hid.events().detached("c");
  hid.events().attached(r5("c", kUpdate));
  hid.call("events", {{"session", first}});
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 id h2 id h5 id h4 id");

  // A new page has no objects yet.
  hid.session();
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 whole h2 whole h5 whole h4 whole");
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 id h2 id h5 id h4 id");

  // A chooser opened by a page that reloads before it is answered.
  hid.hold_chooser = true;
  hid.choose = "usb-1";
  auto asked = hid.send("request_device", {{"filters", Json::array()}});
  hid.session();
  hid.answer_chooser(std::string("usb-1"));
  ASSERT_TRUE(asked->done);
  EXPECT_EQ(records(asked->value), "h1 whole h2 whole h5 whole h4 whole");
  EXPECT_EQ(records(hid.call("get_devices").value), "h1 whole h2 whole h5 whole h4 whole");
}

// Interfaces with one descriptor share their written-out collections only when their vendor is
// the same too: the blocklist hides a headset maker's 0xFF00 output reports, and only theirs.
TEST(HidService, InterfacesOfOneDescriptorShowWhatTheirOwnVendorMay) {
  const Bytes vendor_page = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x91, 0x02, 0xC0};
  for (const bool headset_first : {true, false}) {
    Hid hid;
    hid.session();
    InterfaceInfo headset = r5("h", vendor_page, "usb-h");
    headset.vendor_id = 0x0B0E;
    InterfaceInfo other = r5("o", vendor_page, "usb-h");
    // Two of each kind, and a third kind between them.
    for (const auto& info : headset_first ? std::vector{headset, other} : std::vector{other, headset}) {
      hid.events().attached(info);
      hid.events().attached(r5("x" + info.id, kUpdate, "usb-x"));
      InterfaceInfo again = info;
      again.id += "2";
      hid.events().attached(again);
    }
    hid.choose = "usb-h";
    const auto granted = hid.call("request_device", {{"filters", Json::array()}});
    ASSERT_EQ(granted.value.size(), 4u) << granted.value;
    for (const auto& d : granted.value) {
      const auto& top = d["collections"][0];
      const bool headset_vendor = d["vendorId"] == 0x0B0E;
      EXPECT_EQ(top["outputReports"].size(), headset_vendor ? 0u : 1u) << headset_first << " " << d;
      EXPECT_EQ(top["inputReports"].size(), 1u) << d;
      EXPECT_EQ(top["itemTable"].size(), headset_vendor ? 1u : 2u) << d;
    }
  }
}

TEST(HidService, APageThatPausedTakesWhatWaitedInBoundedBatchesAndTheOverflowIsSaidOnce) {
  Hid hid;
  const auto session = hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  const std::size_t sent = shell::hid::Service::kMaxQueuedEvents + 500;
  for (std::size_t i = 0; i < sent; ++i)
    hid.events().input("a", {static_cast<std::uint8_t>(i & 0xFF), static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i >> 16)});
  std::size_t taken = 0, polls = 0, breaks = 0;
  for (;;) {
    auto poll = hid.send("events", {{"session", session}});
    if (!poll->done) break;  // nothing more waits
    const auto& list = poll->value["events"];
    ++polls;
    EXPECT_LE(list.size(), shell::hid::Service::kMaxEventsPerPoll);
    for (const auto& e : list) {
      const auto bytes = *shell::hid::from_hex(e["data"].get<std::string>());
      breaks += (bytes[0] | bytes[1] << 8 | bytes[2] << 16) != taken;
      ++taken;
    }
  }
  EXPECT_EQ(taken, shell::hid::Service::kMaxQueuedEvents) << "the queue holds its bound; the rest was dropped";
  EXPECT_EQ(breaks, 0u) << "in order, the oldest first";
  EXPECT_GE(polls, shell::hid::Service::kMaxQueuedEvents / shell::hid::Service::kMaxEventsPerPoll);
  std::size_t said = 0;
  for (std::size_t at = 0; (at = hid.notices.find("not taking input reports", at)) != std::string::npos; ++at) ++said;
  EXPECT_EQ(said, 1u) << hid.notices;
}

TEST(HidService, AnUnpluggedDeviceRefusesCallsAndAPendingOpenEndsNotFound) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  hid.take_calls();
  hid.events().detached("a");
  EXPECT_EQ(hid.take_calls(), "close a; ");
  EXPECT_EQ(error_name(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "55"}})), "NotFoundError");
  EXPECT_TRUE(hid.call("close", {{"id", "h1"}}).ok);

  hid.source->hold_opens = true;
  auto opening = hid.send("open", {{"id", "h2"}});
  EXPECT_FALSE(opening->done);
  hid.events().detached("b");
  hid.source->held.front()("");
  EXPECT_EQ(error_name(*opening), "NotFoundError");
}

TEST(HidService, OpenFailuresNameTheirCause) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  hid.source->open_error = "EACCES";
  const auto denied = hid.call("open", {{"id", "h1"}});
  EXPECT_EQ(error_name(denied), "NotAllowedError");
  EXPECT_NE(error_message(denied).find("no permission on /dev/hidraw-a"), std::string::npos) << error_message(denied);
  EXPECT_NE(error_message(denied).find("udev rule"), std::string::npos) << error_message(denied);
  hid.source->open_error = "ENODEV";
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}})), "NotFoundError");
  hid.source->open_error = "EIO";
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}})), "NetworkError");
  hid.source->open_error = "";
  EXPECT_TRUE(hid.call("open", {{"id", "h1"}}).ok) << "a failed open leaves the device closed";
}

TEST(HidService, ANewPageClosesWhatTheOldOneOpenedAndEndsItsPoll) {
  Hid hid;
  const auto first = hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  auto poll = hid.send("events", {{"session", first}});
  hid.take_calls();
  const auto second = hid.session();  // the page reloaded
  EXPECT_NE(first, second);
  EXPECT_EQ(hid.take_calls(), "close a; ");
  ASSERT_TRUE(poll->done);
  EXPECT_EQ(poll->value, Json::parse(R"({"ended":true})"));
  EXPECT_EQ(hid.call("events", {{"session", first}}).value, Json::parse(R"({"ended":true})"));
  EXPECT_EQ(error_name(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "55"}})), "InvalidStateError");
  // An open the old page started and the device answered late is closed again.
  // A call of the replaced page does nothing for the new one.
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}, {"session", first}})), "InvalidStateError");
  EXPECT_EQ(hid.take_calls(), "");
  hid.source->hold_opens = true;
  auto late = hid.send("open", {{"id", "h2"}});
  hid.session();
  hid.take_calls();
  hid.source->held.front()("");
  EXPECT_EQ(error_name(*late), "InvalidStateError");
  EXPECT_EQ(hid.take_calls(), "close b; ");
}

TEST(HidService, ANewPageTakesOverAnOpenTheOldOneLeftUnderWay) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  hid.source->hold_opens = true;
  auto old_open = hid.send("open", {{"id", "h1"}});
  hid.session();  // the page reloaded before the device answered
  auto new_open = hid.send("open", {{"id", "h1"}});
  EXPECT_FALSE(new_open->done);
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h1"}})), "InvalidStateError") << "one open at a time per page";
  EXPECT_EQ(hid.take_calls(), "open a; ") << "the source is asked once";
  hid.source->held.front()("");
  EXPECT_EQ(error_name(*old_open), "InvalidStateError");
  ASSERT_TRUE(new_open->done);
  EXPECT_TRUE(new_open->ok) << new_open->value;
  EXPECT_EQ(hid.take_calls(), "") << "the device stays open for the new page";
  EXPECT_TRUE(hid.call("send_report", {{"id", "h1"}, {"reportId", 0}, {"data", "55"}}).ok);

  // Taken over and then unplugged before the answer: the waiting page hears of it.
  hid.source->held.clear();
  auto pending = hid.send("open", {{"id", "h2"}});
  hid.session();
  auto taken = hid.send("open", {{"id", "h2"}});
  hid.events().detached("b");
  ASSERT_TRUE(taken->done);
  EXPECT_EQ(error_name(*taken), "NotFoundError");
}

TEST(HidService, ForgetClosesAndRevokesEveryInterfaceOfTheDevice) {
  Hid hid;
  hid.session();
  grant_r5(hid);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  ASSERT_TRUE(hid.call("open", {{"id", "h2"}}).ok);
  hid.take_calls();
  EXPECT_TRUE(hid.call("forget", {{"id", "h1"}}).ok);
  EXPECT_EQ(hid.take_calls(), "close a; close b; ");
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
  hid.restart();
  hid.session();
  hid.events().attached(r5("a", kCommand));
  EXPECT_EQ(hid.call("get_devices").value, Json::array());
}

TEST(HidService, StopEndsTheSourceAndTheWaitingPoll) {
  Hid hid;
  const auto session = hid.session();
  auto poll = hid.send("events", {{"session", session}});
  FakeSource* source = hid.source;
  hid.h.core->hid->stop();
  EXPECT_TRUE(source->stopped);
  ASSERT_TRUE(poll->done);
  EXPECT_EQ(poll->value, Json::parse(R"({"ended":true})"));
  EXPECT_EQ(error_name(hid.call("get_devices")), "InvalidStateError");
}

TEST(HidService, ADamagedGrantsFileIsReportedAndADeviceWithABadDescriptorLeftOut) {
  testing_host::TempDir dir;
  {
    std::ofstream(dir.path + "/hid-grants.json") << "{";
  }
  Hid hid;
  hid.h.core->hid.reset();
  hid.grants = dir.path + "/hid-grants.json";
  hid.start();
  hid.session();
  EXPECT_NE(hid.notices.find("is damaged (not valid JSON); it was kept as"), std::string::npos) << hid.notices;
  hid.events().attached(r5("bad", {0xA1, 0x01}));
  EXPECT_NE(hid.notices.find("left out: collection not closed"), std::string::npos) << hid.notices;
  hid.choose = "usb-1";
  EXPECT_EQ(hid.call("request_device", {{"filters", Json::array()}}).value, Json::array());
}

// A laptop keyboard (hid_descriptor_corpus.h) whose own vendor and consumer collections a page
// may use, while its keyboard and system-control reports are protected.
TEST(HidService, ProtectedReportsNeverReachThePageAndAreRefused) {
  Hid hid;
  const auto session = hid.session();
  InterfaceInfo keyboard = r5("k", corpus::kIteKeyboard, "usb-k");
  keyboard.vendor_id = 0x06CB;
  keyboard.product_id = 0x2968;
  hid.events().attached(keyboard);
  hid.choose = "usb-k";
  const auto granted = hid.call("request_device", {{"filters", Json::array()}});
  ASSERT_EQ(granted.value.size(), 1u) << granted.value;
  // The protected collections keep their reports in the records, as browsers show them.
  EXPECT_EQ(granted.value[0]["collections"].size(), 6u);
  EXPECT_EQ(granted.value[0]["collections"][1]["inputReports"][0]["reportId"], 1);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  hid.take_calls();

  for (const Bytes& raw : {Bytes{0x01, 0, 0, 4, 0, 0, 0, 0, 0}, Bytes{0x02, 0xE9, 0x00}, Bytes{0x05, 0x01}, Bytes{0x07, 0x01}, Bytes{0x04, 1, 2}})
    hid.events().input("k", raw);
  const auto events = hid.call("events", {{"session", session}});
  ASSERT_EQ(events.value["events"].size(), 2u) << events.value;
  EXPECT_EQ(events.value["events"][0]["reportId"], 2) << "consumer control";
  EXPECT_EQ(events.value["events"][1]["reportId"], 4) << "vendor collection";

  const auto leds = hid.call("send_report", {{"id", "h1"}, {"reportId", 1}, {"data", "01"}});
  EXPECT_EQ(error_name(leds), "NotAllowedError");
  EXPECT_NE(error_message(leds).find("protected"), std::string::npos) << error_message(leds);
  EXPECT_TRUE(hid.call("send_feature_report", {{"id", "h1"}, {"reportId", 90}, {"data", "01"}}).ok);
  hid.source->feature_answer = {0x5A, 0x01};
  EXPECT_TRUE(hid.call("receive_feature_report", {{"id", "h1"}, {"reportId", 90}}).ok);
  EXPECT_EQ(hid.take_calls(), "set-feature k 5a01; get-feature k 90 17; ") << "the keyboard's LEDs were never written";
}

TEST(HidService, ASecurityKeyIsNeverOfferedNorListed) {
  Hid hid;
  hid.session();
  // The FIDO U2F HID interface: 64 bytes each way on usage page 0xF1D0.
  const Bytes fido = {0x06, 0xD0, 0xF1, 0x09, 0x01, 0xA1, 0x01, 0x09, 0x20, 0x15, 0x00, 0x26, 0xFF, 0x00,
                      0x75, 0x08, 0x95, 0x40, 0x81, 0x02, 0x09, 0x21, 0x91, 0x02, 0xC0};
  hid.events().attached(r5("a", kCommand));
  hid.events().attached(r5("f", fido));  // the same physical device as the mouse
  hid.choose = "usb-1";
  const auto granted = hid.call("request_device", {{"filters", Json::array()}});
  ASSERT_EQ(hid.shown.size(), 1u);
  EXPECT_EQ(hid.shown[0].size(), 1u);
  ASSERT_EQ(granted.value.size(), 1u) << "only the mouse's interface: " << granted.value;
  EXPECT_EQ(hid.device_ids(), (std::vector<std::string>{"h1"}));
  EXPECT_EQ(error_name(hid.call("open", {{"id", "h2"}})), "NotFoundError");
  EXPECT_EQ(hid.take_calls(), "");
}

TEST(HidService, AFeatureReadHoldsTheLongestFeatureReportSoAZeroByteOneReads) {
  Hid hid;
  hid.session();
  const Bytes tablet = {0x06, 0x0D, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x85, 0x02, 0x95, 0x00, 0x09, 0x01, 0xB1, 0x02,
                        0x85, 0x03, 0x95, 0x10, 0x09, 0x02, 0xB1, 0x02, 0xC0};
  hid.events().attached(r5("t", tablet));
  hid.choose = "usb-1";
  ASSERT_EQ(hid.call("request_device", {{"filters", Json::array()}}).value.size(), 1u);
  ASSERT_TRUE(hid.call("open", {{"id", "h1"}}).ok);
  hid.take_calls();
  hid.source->feature_answer = {0x02, 0x11, 0x22, 0x33};
  const auto answer = hid.call("receive_feature_report", {{"id", "h1"}, {"reportId", 2}});
  EXPECT_EQ(answer.value, "02112233") << "the device's whole answer, though the report declares no bytes";
  EXPECT_EQ(hid.take_calls(), "get-feature t 2 17; ");
}

TEST(HidService, DescriptorsTheKernelTakesAreTakenAndOversizedOnesLeftOutAtOnce) {
  Hid hid;
  hid.session();
  Bytes padded = kCommand;
  padded.insert(padded.end(), {0x00, 0x00});
  hid.events().attached(r5("a", padded));
  EXPECT_EQ(hid.notices, "interface /dev/hidraw-a (R5 Wired): skipped 2 reserved or unknown items, the first reserved main item 0x00 at byte 23\n");
  Bytes huge;
  for (int i = 0; i < 21845; ++i) huge.insert(huge.end(), {0xA1, 0x01, 0xC0});
  hid.events().attached(r5("b", huge));
  EXPECT_NE(hid.notices.find("(R5 Wired) left out: report descriptor of 65535 bytes, more than the 4096"), std::string::npos) << hid.notices;
  hid.choose = "usb-1";
  const auto granted = hid.call("request_device", {{"filters", Json::parse(R"([{"usagePage":65281,"usage":16}])")}});
  ASSERT_EQ(granted.value.size(), 1u) << "the padded R5 is offered and granted";
  EXPECT_EQ(granted.value[0]["collections"][1]["inputReports"][0]["reportId"], 0);
}

}  // namespace
