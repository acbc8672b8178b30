// The host side of the page's navigator.hid: the attached interfaces, the grants, the chooser
// and the page's calls, over one DeviceSource. Platform-free and single-threaded: every call and
// every source event comes on the main thread.
//
// The page script talks to it over the invoke channel with commands "webhid|<op>"; each call is
// checked first: only the window "main", only a page of the app's own origin, only the window's
// current page (a call of a page that has been replaced is refused), only devices this origin
// was granted. A page session gets the device events ("connect", "disconnect", input
// reports) through a long poll, in the order they happened; a write's answer goes out before
// any input report that came after the write.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "hid_chooser_texts.h"
#include "hid_grants.h"
#include "hid_source.h"
#include "shell.h"

namespace shell::hid {

// One row of the chooser: a physical device that matches the page's filters.
struct ChooserEntry {
  std::string physical;
  std::string name;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  std::string problem;  // why it cannot be opened now (no permission on its node), or empty
};

// Shows new rows in a chooser that is open (devices came or went while it was).
using ChooserRows = std::function<void(std::vector<ChooserEntry>)>;
// Shows the rows with the texts and answers the chosen physical device, or nothing on cancel;
// gives how to show it new rows while it is open (or nothing).
using Chooser = std::function<ChooserRows(std::vector<ChooserEntry>, const ChooserTexts&, std::function<void(std::optional<std::string>)>)>;

struct Platform {
  std::unique_ptr<DeviceSource> source;
  Chooser chooser;
  std::string grants_path;
  // Where notices go (a damaged grants file, a refused descriptor); standard error by default.
  std::function<void(const std::string&)> log;
  // The main loop's clock in milliseconds and a one-shot timer on the loop: with both, input
  // reports that answer nothing the page asked lately go to it in batches (see Service). Without
  // them every event goes to the page as soon as it polls.
  std::function<std::int64_t()> now_ms;
  std::function<void(std::int64_t ms, std::function<void()>)> later;
  // Takes the user's latest input to the window's page, when it came within the last moments and
  // no chooser took it yet: true at most once per input. Without it no chooser opens.
  std::function<bool()> take_user_input;
};

class Service final : public SourceEvents {
 public:
  // Events kept for a page that is not polling; beyond this input reports are dropped.
  static constexpr std::size_t kMaxQueuedEvents = 20000;
  // Events in one answer to the page's poll; the rest wait for its next poll.
  static constexpr std::size_t kMaxEventsPerPoll = 1024;
  // An input report of an interface the page wrote to within this long goes to the page at once:
  // it may be the answer the page waits for. So do plug events.
  static constexpr std::int64_t kAnswerWindowMs = 100;
  // Other input reports (a device streaming on its own) wait until this long after the page's
  // previous batch: a mouse moving at 1000 reports a second costs the page and the host one
  // round trip per period instead of one per report.
  static constexpr std::int64_t kBatchPeriodMs = 8;

  explicit Service(Platform platform);
  ~Service() override;

  void start();
  // Ends the source's readers and answers a waiting poll; nothing reaches the page afterwards.
  void stop();

  // Answers one page call whose command starts with kCommandPrefix. `local`: the calling page is
  // of the app's own origin.
  void handle(Invoke& invoke, bool local);

  // The app's language (a code as the tray takes it): the chooser's texts from the next one on.
  void set_language(std::string_view code);

  // SourceEvents
  void attached(InterfaceInfo info) override;
  void detached(const std::string& id) override;
  void input(const std::string& id, Bytes raw) override;

 private:
  struct Device {
    std::string page_id;  // the page's name of the interface, never reused in this run
    InterfaceInfo info;
    Descriptor descriptor;
    Protection protection;  // the reports the page may not use
    bool shown = false;     // something is left to show the page once protected reports are out
    // The page's record of the interface (its name, ids and collections) as JSON text, written
    // once when it attaches: lists and connect events of hundreds of interfaces are then copies.
    std::string record;
    std::string reference;  // the record by its id alone, for a page that already has it
    GrantKey key;
    bool opened = false;
    bool opening = false;               // an open is under way at the source
    std::uint64_t opening_session = 0;  // the page that started it
    // A later page's open that waits for the one an earlier page started (the source gets one).
    std::optional<Responder> adopted;
    // When the page last wrote a report to it (the clock's milliseconds), if it did.
    std::optional<std::int64_t> written_at;
  };
  struct Session {
    std::uint64_t id = 0;
    std::string page;  // the page's own name for itself, carried by each of its calls
    struct Event {
      std::string json;
      std::string gives;  // the interface whose whole record it carries (a connect), or empty
    };
    std::deque<Event> events;
    std::optional<Responder> poll;
    bool dropped_warned = false;
    // The interfaces whose whole record this page has been answered: it keeps the object it made
    // of each until their disconnect, so later answers name them by id alone.
    std::set<std::string> given;
    // When the previous batch went out, whether a timer for the next is set, and whether an event
    // that must not wait came while no poll was there.
    std::optional<std::int64_t> flushed_at;
    bool flush_timer = false;
    bool urgent = false;
  };

  bool from_current_page(const Invoke& invoke) const;
  Device* by_page_id(const std::string& page_id);
  Device* granted_device(const Json& payload);
  bool is_granted(const Device& d) const;
  void push(std::string event, bool droppable, bool urgent, std::string gives = {});
  // Answers the waiting poll now, or once the batch period since the previous answer is over.
  void deliver(bool urgent);
  // A device's record for an answer to the current page: whole the first time, then its id alone.
  const std::string& record_for_page(const Device& d);
  void flush_poll();
  void end_session();
  void notice(const std::string& text);

  void op_session(Invoke& invoke);
  void op_events(Invoke& invoke);
  void op_get_devices(Invoke& invoke);
  void op_request_device(Invoke& invoke);
  void op_open(Invoke& invoke);
  void op_close(Invoke& invoke);
  void op_forget(Invoke& invoke);
  void op_send(Invoke& invoke, Direction direction);
  void op_receive_feature(Invoke& invoke);
  std::vector<ChooserEntry> chooser_rows() const;
  bool excluded(const Device& d) const;
  void refresh_chooser();
  const std::string& collections_text(const Device& d);

  // The filters of the chooser that is open.
  struct Choice {
    std::vector<Filter> filters;
    std::vector<Filter> exclusion;
    ChooserRows show;
  };

  // The page's collections of the latest kinds of interface (vendor, product and descriptor) as
  // JSON text: a device brings several interfaces of one kind (the tests' socket hundreds at
  // once), and each kind is written out once.
  struct Kind {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    Bytes descriptor;
    std::string collections;
  };
  static constexpr std::size_t kMaxKinds = 16;
  std::deque<Kind> kinds_;  // the latest first

  Platform platform_;
  GrantStore grants_;
  std::map<std::string, Device> devices_;  // by source id
  std::uint64_t next_page_id_ = 1;
  std::uint64_t next_session_ = 1;
  std::optional<Session> session_;
  bool choosing_ = false;
  Choice choice_;
  ChooserTexts texts_ = chooser_texts("");
  // The page's names of granted interfaces that went away, with their grant: forget() on such a
  // device still revokes it. The latest ones only.
  static constexpr std::size_t kMaxDeparted = 256;
  std::deque<std::pair<std::string, GrantKey>> departed_;
  bool running_ = false;
  // Lets late callbacks from the source or the chooser see that the service is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace shell::hid
