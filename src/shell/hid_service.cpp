#include "hid_service.h"

#include <algorithm>
#include <cstdio>

#include "link_policy.h"

namespace shell::hid {
namespace {

const std::string kOrigin(kAppOrigin);

void reject(const Invoke& invoke, std::string_view name, std::string_view message) {
  invoke.responder.reject(dom_error(name, message));
}

std::optional<std::string> text_arg(const Json& payload, const char* key) {
  const auto it = payload.find(key);
  if (it == payload.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::uint8_t> report_id_arg(const Json& payload) {
  const auto it = payload.find("reportId");
  if (it == payload.end() || !it->is_number_integer()) return std::nullopt;
  const auto v = it->get<std::int64_t>();
  if (v < 0 || v > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(v);
}

bool is_missing_device(const std::string& error) {
  return error == "ENODEV" || error == "ENOENT" || error == "ENXIO" || error == "ESHUTDOWN";
}

// A device's name comes from the device and may be anything: what is not UTF-8 becomes U+FFFD.
std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// A JSON array of texts that are each one JSON value, written after `before` and followed by
// `after` (what encloses it), in one go.
std::string json_array(const std::vector<const std::string*>& items, std::string_view before = {}, std::string_view after = {}) {
  std::size_t size = before.size() + 2 + after.size();
  for (const std::string* item : items) size += item->size() + 1;
  std::string out;
  out.reserve(size);
  out += before;
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += *items[i];
  }
  out += ']';
  out += after;
  return out;
}

}  // namespace

Service::Service(Platform platform) : platform_(std::move(platform)), grants_(platform_.grants_path) {
  if (!platform_.log) platform_.log = [](const std::string& line) {
    std::fprintf(stderr, "hid: %s\n", line.c_str());
    std::fflush(stderr);
  };
  if (!grants_.notice.empty()) notice(std::exchange(grants_.notice, {}));
}

Service::~Service() {
  *alive_ = false;
  stop();
}

void Service::notice(const std::string& text) { platform_.log(text); }

void Service::start() {
  if (running_ || !platform_.source) return;
  running_ = true;
  platform_.source->start(*this);
}

void Service::stop() {
  if (!running_) return;
  running_ = false;
  platform_.source->stop();
  end_session();
}

// ---------------------------------------------------------------- source events

void Service::attached(InterfaceInfo info) {
  if (!running_) return;
  ParseResult parsed = parse_descriptor(info.descriptor);
  const std::string name = "interface " + (info.node.empty() ? info.id : info.node) + " (" + info.product_name + ")";
  if (!parsed.descriptor) {
    notice(name + " left out: " + parsed.error);
    return;
  }
  if (!parsed.notice.empty()) notice(name + ": " + parsed.notice);
  if (devices_.count(info.id)) detached(info.id);
  Device d;
  d.page_id = std::to_string(next_page_id_++).insert(0, 1, 'h');
  d.descriptor = std::move(*parsed.descriptor);
  d.protection = protection(d.descriptor, info.vendor_id, info.product_id);
  d.info = std::move(info);
  const std::string& collections = collections_text(d);
  d.shown = collections != "[]";
  d.reference = json_text(Json{{"id", d.page_id}});
  d.record = json_text(Json{{"id", d.page_id},
                            {"vendorId", d.info.vendor_id},
                            {"productId", d.info.product_id},
                            {"productName", d.info.product_name},
                            {"usesReportIds", d.descriptor.numbered}});
  d.record.pop_back();
  d.record += ",\"collections\":" + collections + "}";
  d.key = GrantKey{d.info.vendor_id, d.info.product_id, d.info.serial, d.info.product_name};
  const std::string id = d.info.id;
  auto& stored = devices_.emplace(id, std::move(d)).first->second;
  if (is_granted(stored)) push("{\"type\":\"connect\",\"device\":" + stored.record + "}", false, true, stored.page_id);
  refresh_chooser();
}

void Service::detached(const std::string& id) {
  const auto it = devices_.find(id);
  if (it == devices_.end()) return;
  Device d = std::move(it->second);
  devices_.erase(it);
  if (d.opened) platform_.source->close(id);
  if (d.adopted) d.adopted->reject(dom_error("NotFoundError", "The device was disconnected while it was being opened."));
  if (session_) session_->given.erase(d.page_id);  // the page drops its object on the disconnect
  if (is_granted(d)) {
    push(json_text(Json{{"type", "disconnect"}, {"id", d.page_id}}), false, true);
    departed_.emplace_back(d.page_id, d.key);
    if (departed_.size() > kMaxDeparted) departed_.pop_front();
  }
  refresh_chooser();
}

void Service::input(const std::string& id, Bytes raw) {
  const auto it = devices_.find(id);
  if (it == devices_.end() || !it->second.opened) return;
  const Split split = split_input(it->second.descriptor, raw);
  if (!split.ok || it->second.protection.is_blocked(Direction::Input, split.report_id)) return;
  const auto& written = it->second.written_at;
  const bool answer = !platform_.now_ms || (written && platform_.now_ms() - *written < kAnswerWindowMs);
  push(json_text(Json{{"type", "input"}, {"id", it->second.page_id}, {"reportId", split.report_id}, {"data", to_hex(split.data)}}), true, answer);
}

const std::string& Service::collections_text(const Device& d) {
  const auto same = std::find_if(kinds_.begin(), kinds_.end(), [&](const Kind& k) {
    return k.vendor_id == d.info.vendor_id && k.product_id == d.info.product_id && k.descriptor == d.info.descriptor;
  });
  if (same != kinds_.end()) {
    if (same != kinds_.begin()) {
      Kind kind = std::move(*same);
      kinds_.erase(same);
      kinds_.push_front(std::move(kind));
    }
    return kinds_.front().collections;
  }
  kinds_.push_front({d.info.vendor_id, d.info.product_id, d.info.descriptor, json_text(collections_json(d.descriptor, d.protection))});
  if (kinds_.size() > kMaxKinds) kinds_.pop_back();
  return kinds_.front().collections;
}

// ---------------------------------------------------------------- sessions and events

void Service::push(std::string event, bool droppable, bool urgent, std::string gives) {
  if (!session_) return;
  if (droppable && session_->events.size() >= kMaxQueuedEvents) {
    if (!session_->dropped_warned) notice("the page is not taking input reports; further ones are dropped until it does");
    session_->dropped_warned = true;
    return;
  }
  session_->events.push_back({std::move(event), std::move(gives)});
  deliver(urgent);
}

void Service::deliver(bool urgent) {
  if (!session_ || session_->events.empty()) return;
  session_->urgent = session_->urgent || urgent;
  if (!session_->poll) return;
  if (session_->urgent || !platform_.now_ms || !platform_.later) return flush_poll();
  const std::int64_t now = platform_.now_ms();
  const std::int64_t due = session_->flushed_at ? *session_->flushed_at + kBatchPeriodMs : now;
  if (now >= due) return flush_poll();
  if (session_->flush_timer) return;
  session_->flush_timer = true;
  std::weak_ptr<bool> alive = alive_;
  platform_.later(due - now, [this, alive, id = session_->id] {
    if (alive.expired() || !session_ || session_->id != id) return;
    session_->flush_timer = false;
    deliver(false);
  });
}

void Service::flush_poll() {
  if (!session_ || !session_->poll || session_->events.empty()) return;
  session_->urgent = false;
  if (platform_.now_ms) session_->flushed_at = platform_.now_ms();
  // At most a bounded batch per answer: a page that comes back after a long pause takes what
  // waited for it in turns, and no one answer holds the loop up.
  auto& events = session_->events;
  const std::size_t n = std::min(events.size(), kMaxEventsPerPoll);
  std::vector<const std::string*> batch;
  batch.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    batch.push_back(&events[i].json);
    if (!events[i].gives.empty()) session_->given.insert(events[i].gives);
  }
  JsonText answer{json_array(batch, "{\"events\":", "}")};
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(n));
  if (events.empty()) session_->dropped_warned = false;
  Responder poll = std::move(*session_->poll);
  session_->poll.reset();
  poll.resolve(std::move(answer));
}

// The page went away or a new one came: its open devices close and its waiting poll ends.
void Service::end_session() {
  for (auto& [id, d] : devices_) {
    if (d.opened) platform_.source->close(id);
    d.opened = false;
    if (d.adopted) d.adopted->reject(dom_error("InvalidStateError", "The page that opened the device has gone."));
    d.adopted.reset();
  }
  if (session_ && session_->poll) session_->poll->resolve(Json{{"ended", true}});
  session_.reset();
}

// A page names itself when it starts; the window's previous page, if any, is over then.
void Service::op_session(Invoke& invoke) {
  const auto page = text_arg(invoke.payload, "session");
  if (!page || page->empty()) return reject(invoke, "TypeError", "A page needs a name for its session.");
  end_session();
  session_ = Session{};
  session_->id = next_session_++;
  session_->page = *page;
  invoke.responder.resolve(Json{{"session", *page}});
}

bool Service::from_current_page(const Invoke& invoke) const {
  const auto page = text_arg(invoke.payload, "session");
  return session_ && page && *page == session_->page;
}

void Service::op_events(Invoke& invoke) {
  if (!from_current_page(invoke)) return invoke.responder.resolve(Json{{"ended", true}});
  if (session_->poll) session_->poll->resolve(Json{{"events", Json::array()}});
  session_->poll = invoke.responder;
  deliver(false);
}

// ---------------------------------------------------------------- lookups

// An interface with nothing left to show once its protected reports are out is never the page's.
bool Service::is_granted(const Device& d) const { return d.shown && grants_.granted(kOrigin, d.key); }

const std::string& Service::record_for_page(const Device& d) {
  if (!session_ || session_->given.insert(d.page_id).second) return d.record;
  return d.reference;
}

Service::Device* Service::by_page_id(const std::string& page_id) {
  for (auto& [id, d] : devices_)
    if (d.page_id == page_id) return &d;
  return nullptr;
}

// The attached device the call names, when this origin may use it; an unknown, detached or
// never-granted device look the same to the page.
Service::Device* Service::granted_device(const Json& payload) {
  const auto page_id = text_arg(payload, "id");
  if (!page_id) return nullptr;
  Device* d = by_page_id(*page_id);
  return d && is_granted(*d) ? d : nullptr;
}

void Service::set_language(std::string_view code) { texts_ = chooser_texts(code); }

// ---------------------------------------------------------------- calls

void Service::handle(Invoke& invoke, bool local) {
  const std::string op = invoke.command.substr(kCommandPrefix.size());
  if (invoke.window_label != kWindow)
    return reject(invoke, "SecurityError", "WebHID is available only in the window \"main\".");
  if (!local) return reject(invoke, "SecurityError", "WebHID is available only to the application's own pages.");
  if (!running_) return reject(invoke, "InvalidStateError", "WebHID has stopped.");
  if (op == "session") return op_session(invoke);
  if (op == "events") return op_events(invoke);
  // A page being replaced may still send a call or two (it can run in another web process than
  // its successor): those would otherwise act for the new page.
  if (!from_current_page(invoke)) return reject(invoke, "InvalidStateError", "This page is no longer the window's page.");
  if (op == "get_devices") return op_get_devices(invoke);
  if (op == "request_device") return op_request_device(invoke);
  if (op == "open") return op_open(invoke);
  if (op == "close") return op_close(invoke);
  if (op == "forget") return op_forget(invoke);
  if (op == "send_report") return op_send(invoke, Direction::Output);
  if (op == "send_feature_report") return op_send(invoke, Direction::Feature);
  if (op == "receive_feature_report") return op_receive_feature(invoke);
  reject(invoke, "NotSupportedError", "Unknown WebHID operation " + op + ".");
}

void Service::op_get_devices(Invoke& invoke) {
  std::vector<const std::string*> list;
  for (const auto& [id, d] : devices_)
    if (is_granted(d)) list.push_back(&record_for_page(d));
  invoke.responder.resolve(JsonText{json_array(list)});
}

// The standard's order: the user's input first, then the filters, then the exclusion filters
// (present, they may not be an empty list).
void Service::op_request_device(Invoke& invoke) {
  // The host's own check of the user's consent, whatever the page says: a chooser follows only
  // an input the window received, and one input opens one chooser.
  if (choosing_) return reject(invoke, "InvalidStateError", "A device chooser is already open.");
  if (!platform_.take_user_input || !platform_.take_user_input())
    return reject(invoke, "SecurityError", "Must be handling a user gesture to show a permission request.");
  std::string error;
  const auto filters = parse_filters(invoke.payload.value("filters", Json()), &error, "filters");
  if (!filters) return reject(invoke, "TypeError", error);
  std::vector<Filter> exclusion;
  if (const auto it = invoke.payload.find("exclusionFilters"); it != invoke.payload.end() && !it->is_null()) {
    const auto parsed = parse_filters(*it, &error, "exclusionFilters");
    if (!parsed) return reject(invoke, "TypeError", error);
    if (parsed->empty())
      return reject(invoke, "TypeError", "Failed to execute 'requestDevice' on 'HID': 'exclusionFilters', if present, must not be empty.");
    exclusion = *parsed;
  }
  if (!platform_.chooser) return invoke.responder.resolve(Json::array());
  choice_ = Choice{*filters, std::move(exclusion), nullptr};
  choosing_ = true;
  std::weak_ptr<bool> alive = alive_;
  Responder r = invoke.responder;
  const std::uint64_t asked_by = session_ ? session_->id : 0;
  ChooserRows show = platform_.chooser(chooser_rows(), texts_, [this, alive, r, asked_by](std::optional<std::string> physical) {
    if (alive.expired()) return;
    choosing_ = false;
    choice_.show = nullptr;
    std::vector<const std::string*> list;
    // Only a device the chooser offers now can be granted (never one the filters leave out).
    const auto rows = chooser_rows();
    if (physical && std::any_of(rows.begin(), rows.end(), [&](const ChooserEntry& e) { return e.physical == *physical; })) {
      // As the standard says, every interface of the chosen physical device is granted, so a
      // channel on another interface (the firmware update's) is reachable too.
      for (const auto& [id, d] : devices_)
        if (d.info.physical == *physical) grants_.grant(kOrigin, d.key);
      if (!grants_.notice.empty()) notice(std::exchange(grants_.notice, {}));
      for (const auto& [id, d] : devices_)
        if (d.info.physical == *physical && is_granted(d))
          // A page that went away while the chooser was open gets the answer nobody reads.
          list.push_back(session_ && session_->id == asked_by ? &record_for_page(d) : &d.record);
    }
    choice_ = Choice{};
    r.resolve(JsonText{json_array(list)});
  });
  if (choosing_) choice_.show = std::move(show);
}

bool Service::excluded(const Device& d) const {
  return std::any_of(choice_.exclusion.begin(), choice_.exclusion.end(), [&](const Filter& f) {
    return matches(f, d.info.vendor_id, d.info.product_id, d.descriptor.collections);
  });
}

// One row per physical device with an interface that the open chooser's filters take and its
// exclusion filters do not.
std::vector<ChooserEntry> Service::chooser_rows() const {
  std::vector<ChooserEntry> rows;
  for (const auto& [id, d] : devices_) {
    // As in browsers, a security key's interface is never offered.
    if (!d.shown || d.protection.fido) continue;
    if (!matches_any(choice_.filters, d.info.vendor_id, d.info.product_id, d.descriptor.collections) || excluded(d)) continue;
    auto same = std::find_if(rows.begin(), rows.end(), [&](const ChooserEntry& r) { return r.physical == d.info.physical; });
    if (same == rows.end()) {
      rows.push_back({d.info.physical, d.info.product_name, d.info.vendor_id, d.info.product_id, d.info.access_problem});
    } else if (same->problem.empty()) {
      same->problem = d.info.access_problem;
    }
  }
  return rows;
}

// The open chooser lists the devices as they come and go.
void Service::refresh_chooser() {
  if (choosing_ && choice_.show) choice_.show(chooser_rows());
}

namespace {

Json open_failure(const std::string& error, const std::string& node) {
  if (error == "EACCES" || error == "EPERM")
    return dom_error("NotAllowedError", "Failed to open the device: no permission on " + (node.empty() ? "its device node" : node) +
                                            ". Install the udev rule 70-vornax08.rules (see the README), "
                                            "then unplug the device and plug it in again.");
  if (is_missing_device(error)) return dom_error("NotFoundError", "Failed to open the device: it is no longer connected.");
  return dom_error("NetworkError", "Failed to open the device (" + error + ").");
}

}  // namespace

void Service::op_open(Invoke& invoke) {
  Device* d = granted_device(invoke.payload);
  if (!d) return reject(invoke, "NotFoundError", "The device is not connected.");
  if (d->opened) return reject(invoke, "InvalidStateError", "The device is already open.");
  const std::uint64_t session = session_ ? session_->id : 0;
  if (d->opening) {
    // An open that a page before this one started is still under way: this page takes it over.
    if (d->opening_session == session || d->adopted)
      return reject(invoke, "InvalidStateError", "The device is already being opened.");
    d->adopted = invoke.responder;
    return;
  }
  d->opening = true;
  d->opening_session = session;
  const std::string id = d->info.id;
  const std::string page_id = d->page_id;
  std::weak_ptr<bool> alive = alive_;
  Responder r = invoke.responder;
  platform_.source->open(id, [this, alive, r, id, page_id, session](std::string error) {
    if (alive.expired()) return;
    const auto it = devices_.find(id);
    Device* dev = it != devices_.end() && it->second.page_id == page_id ? &it->second : nullptr;
    if (!dev) {
      if (error.empty()) platform_.source->close(id);
      return r.reject(dom_error("NotFoundError", "The device was disconnected while it was being opened."));
    }
    dev->opening = false;
    if (!is_granted(*dev)) {
      // Forgotten while the source opened it: nobody may hold it open.
      if (error.empty()) platform_.source->close(id);
      if (dev->adopted) dev->adopted->reject(dom_error("InvalidStateError", "The device was forgotten while it was being opened."));
      dev->adopted.reset();
      return r.reject(dom_error("InvalidStateError", "The device was forgotten while it was being opened."));
    }
    const bool current = session_ && session_->id == session;
    std::optional<Responder> owner = current ? std::optional<Responder>(r) : std::move(dev->adopted);
    dev->adopted.reset();
    if (!current) r.reject(dom_error("InvalidStateError", "The page that opened the device has gone."));
    if (owner && !error.empty()) return owner->reject(open_failure(error, dev->info.node));
    if (!error.empty()) return;
    // Nobody holds the device open any more (the page that asked reloaded): close it again.
    if (!owner) return platform_.source->close(id);
    dev->opened = true;
    owner->resolve(nullptr);
  });
}

void Service::op_close(Invoke& invoke) {
  if (Device* d = granted_device(invoke.payload); d && d->opened) {
    d->opened = false;
    platform_.source->close(d->info.id);
  }
  invoke.responder.resolve(nullptr);
}

// Answers the page's names of every interface the grant covered; an interface that went away
// since the grant is revoked too.
void Service::op_forget(Invoke& invoke) {
  const auto page_id = text_arg(invoke.payload, "id");
  std::optional<GrantKey> key;
  if (Device* d = granted_device(invoke.payload)) {
    key = d->key;
  } else if (page_id) {
    for (const auto& [gone, gone_key] : departed_)
      if (gone == *page_id && grants_.granted(kOrigin, gone_key)) key = gone_key;
  }
  Json revoked = Json::array();
  if (!key) return invoke.responder.resolve(std::move(revoked));
  // The grant covers every interface with this key: they all close and leave the page's list.
  for (auto& [id, other] : devices_) {
    if (!same_device(other.key, *key)) continue;
    if (is_granted(other)) revoked.push_back(other.page_id);
    if (other.opened) {
      other.opened = false;
      platform_.source->close(id);
    }
  }
  for (auto it = departed_.begin(); it != departed_.end();) {
    if (!same_device(it->second, *key)) {
      ++it;
      continue;
    }
    revoked.push_back(it->first);
    it = departed_.erase(it);
  }
  grants_.forget(kOrigin, *key);
  if (!grants_.notice.empty()) notice(std::exchange(grants_.notice, {}));
  invoke.responder.resolve(std::move(revoked));
}

namespace {

// The standard's rule for every report call: id 0 exactly when the interface numbers no reports.
std::optional<std::string> report_id_refusal(const Descriptor& d, std::uint8_t report_id) {
  if (d.numbered && report_id == 0) return "The device numbers its reports: report id 0 is not one of them.";
  if (!d.numbered && report_id != 0)
    return "The device does not use report ids: the report id must be 0, not " + std::to_string(report_id) + ".";
  return std::nullopt;
}

}  // namespace

void Service::op_send(Invoke& invoke, Direction direction) {
  Device* d = granted_device(invoke.payload);
  if (!d) return reject(invoke, "NotFoundError", "The device is not connected.");
  if (!d->opened) return reject(invoke, "InvalidStateError", "The device must be opened first.");
  const auto report_id = report_id_arg(invoke.payload);
  const auto hex = text_arg(invoke.payload, "data");
  const auto data = hex ? from_hex(*hex) : std::nullopt;
  if (!report_id || !data) return reject(invoke, "TypeError", "A report needs a report id of 0..255 and its data.");
  if (const auto why = report_id_refusal(d->descriptor, *report_id)) return reject(invoke, "TypeError", *why);
  Framed framed = frame_report(d->descriptor, direction, *report_id, *data);
  if (!framed.bytes) return reject(invoke, "NotAllowedError", framed.error);
  if (d->protection.is_blocked(direction, *report_id))
    return reject(invoke, "NotAllowedError", "The report " + std::to_string(*report_id) + " is protected; a page may not use it.");
  // Its answer may come as an input report: those of this interface go to the page at once now.
  if (platform_.now_ms) d->written_at = platform_.now_ms();
  const std::string id = d->info.id;
  const std::string page_id = d->page_id;
  const bool feature = direction == Direction::Feature;
  std::weak_ptr<bool> alive = alive_;
  Responder r = invoke.responder;
  Done done = [this, alive, r, id, page_id, feature](std::string error) {
    if (alive.expired()) return;
    const auto it = devices_.find(id);
    if (it == devices_.end() || it->second.page_id != page_id)
      return r.reject(dom_error("NotFoundError", "The device was disconnected."));
    if (!error.empty())
      return r.reject(dom_error("NetworkError", feature ? "Failed to write the feature report (" + error + ")."
                                                        : "Failed to write the report (" + error + ")."));
    r.resolve(nullptr);
  };
  if (feature)
    platform_.source->set_feature(id, std::move(*framed.bytes), std::move(done));
  else
    platform_.source->write(id, std::move(*framed.bytes), std::move(done));
}

void Service::op_receive_feature(Invoke& invoke) {
  Device* d = granted_device(invoke.payload);
  if (!d) return reject(invoke, "NotFoundError", "The device is not connected.");
  if (!d->opened) return reject(invoke, "InvalidStateError", "The device must be opened first.");
  const auto report_id = report_id_arg(invoke.payload);
  if (!report_id) return reject(invoke, "TypeError", "A feature report needs a report id of 0..255.");
  if (const auto why = report_id_refusal(d->descriptor, *report_id)) return reject(invoke, "TypeError", *why);
  const auto& sizes = d->descriptor.feature_bytes;
  const auto size = sizes.find(*report_id);
  if (size == sizes.end())
    return reject(invoke, "NotAllowedError", "The device has no feature report with id " + std::to_string(*report_id) + ".");
  if (d->protection.is_blocked(Direction::Feature, *report_id))
    return reject(invoke, "NotAllowedError", "The report " + std::to_string(*report_id) + " is protected; a page may not use it.");
  // As in browsers, the buffer holds the longest feature report of the interface and its id
  // byte: a device may answer with more than the report declares (some declare none at all).
  const std::size_t length = std::size_t(d->descriptor.largest(Direction::Feature)) + 1;
  const std::string id = d->info.id;
  const std::string page_id = d->page_id;
  const bool numbered = d->descriptor.numbered;
  std::weak_ptr<bool> alive = alive_;
  Responder r = invoke.responder;
  platform_.source->get_feature(id, *report_id, length, [this, alive, r, id, page_id, numbered](std::string error, Bytes raw) {
    if (alive.expired()) return;
    const auto it = devices_.find(id);
    if (it == devices_.end() || it->second.page_id != page_id)
      return r.reject(dom_error("NotFoundError", "The device was disconnected."));
    if (!error.empty() || raw.empty())
      return r.reject(dom_error("NetworkError", "Failed to receive the feature report" + (error.empty() ? "" : " (" + error + ")") + "."));
    // As in browsers: a numbered report keeps its id byte in front, an unnumbered one has none.
    if (!numbered) raw.erase(raw.begin());
    r.resolve(to_hex(raw));
  });
}

}  // namespace shell::hid
