#include "services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core.h"
#include "link_policy.h"
#include "single_instance.h"

namespace shell {

namespace {

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                            (i + 1 < bytes.size() ? std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0) |
                            (i + 2 < bytes.size() ? std::uint32_t(static_cast<unsigned char>(bytes[i + 2])) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    for (int k = 0; k < 4; ++k) {
      const bool pad = text[i + k] == '=' && i + 4 == text.size() && k >= 2;
      v[k] = pad ? 0 : value(text[i + k]);
      if (v[k] < 0) return std::nullopt;
    }
    const std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>(n >> 16);
    if (text[i + 2] != '=') out += static_cast<char>((n >> 8) & 0xff);
    if (text[i + 3] != '=') out += static_cast<char>(n & 0xff);
  }
  return out;
}

// A refused link as its refusal names it: whole when short, else its start (cut on a character
// boundary), so a long link is not sent back whole.
std::string shown_link(const std::string& url) {
  constexpr std::size_t kShown = 256;
  if (url.size() <= kShown) return url;
  std::size_t end = kShown;
  while (end > 0 && (static_cast<unsigned char>(url[end]) & 0xC0) == 0x80) --end;
  return url.substr(0, end) + "… (" + std::to_string(url.size()) + " bytes)";
}

void reject_unknown(Invoke& invoke) { invoke.responder.reject("unknown command " + invoke.command); }

// Opens one link given by the page: only http, https and mailto, launched without a shell. The
// launch (finding the handler, starting it) takes tens to hundreds of milliseconds, so it runs on
// the task run time and the window goes on meanwhile; the answer comes on the main thread.
void open_link(Invoke& invoke, std::string_view key) {
  auto url = string_arg(invoke, key);
  if (!url.ok()) return invoke.responder.reject(url.error().message);
  if (!is_openable_link(url.value())) return invoke.responder.reject("not allowed to open: " + shown_link(url.value()));
  // The run time's tasks end before the backend goes, so the task may hold it.
  Backend* backend = core_of(invoke.app).backend.get();
  invoke.app.spawn([backend, r = invoke.responder, u = std::move(url.value())] {
    if (Status err = backend->launch_uri(u)) return r.reject(err->message);
    r.resolve(nullptr);
  });
}

class OpenerService final : public Service {
 public:
  std::string_view name() const override { return "opener"; }
  void handle(std::string_view command, Invoke& invoke) override {
    if (command == "open_url") return open_link(invoke, "url");
    reject_unknown(invoke);
  }
};

class ShellService final : public Service {
 public:
  std::string_view name() const override { return "shell"; }
  void handle(std::string_view command, Invoke& invoke) override {
    if (command == "open") return open_link(invoke, "path");
    reject_unknown(invoke);
  }
};

class SingleInstanceService final : public Service {
 public:
  explicit SingleInstanceService(SecondInstanceCallback cb) : cb_(std::move(cb)) {}
  std::string_view name() const override { return "single-instance"; }

  InitOutcome init(AppHandle& app) override {
    namespace si = single_instance;
    const std::string& id = app.context().identifier;
    const auto dir = si::runtime_dir(id);
    if (!dir) return {};
    guard_ = std::make_unique<si::Guard>(si::Guard::acquire(*dir, id));
    if (guard_->role() == si::Guard::Role::Second) {
      std::vector<si::Message> messages;
      if (auto token = si::launch_activation_token()) messages.push_back({si::kActivationTokenTag, *token});
      messages.push_back({si::kSecondLaunchTag, si::encode_message(si::current_dir_utf8(), si::process_args())});
      switch (guard_->hand_over(messages)) {
        case si::Guard::HandOver::Delivered: return {0};
        case si::Guard::HandOver::BecameFirst: break;
        case si::Guard::HandOver::NoAnswer:
          // Never report success with nothing on screen: the running copy holds the lock but did
          // not take the launch.
          std::fprintf(stderr, "error: %s is already running but did not answer within %lld s; end it and start again\n",
                       app.context().product_name.c_str(),
                       static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(si::kHandOverBound).count()));
          std::fflush(stderr);
          return {kNoAnswerExitCode};
      }
    }
    if (guard_->role() == si::Guard::Role::First) {
      listener_ = std::make_unique<si::Listener>(guard_->listen_fd());
      si::Listener* listener = listener_.get();
      core_of(app).backend->watch_fd(listener->fd(), [listener, app, cb = cb_]() mutable {
        for (auto& launch : listener->on_ready()) {
          if (!launch.activation_token.empty()) core_of(app).backend->set_activation_token(launch.activation_token);
          if (cb) cb(app, std::move(launch.args), std::move(launch.cwd));
        }
      });
    }
    return {};
  }
  void handle(std::string_view, Invoke& invoke) override { reject_unknown(invoke); }
  // Removes the socket and releases the lock, so the next launch is a first copy at once.
  void on_exit() override {
    listener_.reset();
    guard_.reset();
  }

 private:
  SecondInstanceCallback cb_;
  std::unique_ptr<single_instance::Guard> guard_;
  std::unique_ptr<single_instance::Listener> listener_;
};

// The page's dialog options reduced to the members the dialogs read, each of its own type; a
// member of another type is dropped, so no page input can make a reader throw.
Json dialog_options(const Json& payload) {
  Json out = Json::object();
  const auto it = payload.find("options");
  if (it == payload.end() || !it->is_object()) return out;
  const Json& in = *it;
  for (const char* key : {"title", "defaultPath"})
    if (auto v = in.find(key); v != in.end() && v->is_string()) out[key] = *v;
  for (const char* key : {"multiple", "directory"})
    if (auto v = in.find(key); v != in.end() && v->is_boolean()) out[key] = *v;
  const auto filters = in.find("filters");
  if (filters == in.end() || !filters->is_array()) return out;
  Json clean = Json::array();
  for (const auto& f : *filters) {
    if (!f.is_object()) continue;
    Json filter{{"name", ""}, {"extensions", Json::array()}};
    if (auto n = f.find("name"); n != f.end() && n->is_string()) filter["name"] = *n;
    if (auto e = f.find("extensions"); e != f.end() && e->is_array())
      for (const auto& ext : *e)
        if (ext.is_string()) filter["extensions"].push_back(ext);
    clean.push_back(std::move(filter));
  }
  out["filters"] = std::move(clean);
  return out;
}

class DialogService final : public Service {
 public:
  std::string_view name() const override { return "dialog"; }
  void handle(std::string_view command, Invoke& invoke) override {
    const Json options = dialog_options(invoke.payload);
    Core& core = core_of(invoke.app);
    auto self = core.shared_from_this();
    Responder r = invoke.responder;
    if (command == "save") {
      core.backend->save_dialog(invoke.window_label, options, [self, r](std::optional<std::string> path) {
        if (!path) return r.resolve(nullptr);
        self->scopes.allow_write(*path);
        r.resolve(*path);
      });
    } else if (command == "open") {
      const bool multiple = options.value("multiple", false);
      core.backend->open_dialog(invoke.window_label, options, [self, r, multiple](std::vector<std::string> paths) {
        if (paths.empty()) return r.resolve(nullptr);
        for (const auto& p : paths) self->scopes.allow_read(p);
        if (multiple) return r.resolve(paths);
        r.resolve(paths.front());
      });
    } else {
      reject_unknown(invoke);
    }
  }
};

// Writes all of `bytes` to `fd` and closes it; false on any failure.
bool write_and_close(int fd, const std::string& bytes) {
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return ::close(fd) == 0 && ok;
}

// The largest file the page may read or write: far above any profile or macro file, and a
// bound on what one answer or argument carries.
constexpr std::size_t kMaxFileBytes = std::size_t{16} << 20;
const std::string kTooLarge = ": larger than 16 MiB";

// Reads all of a regular file (at most the bound) and closes it. The read never waits for data:
// a file of the kernel's that streams (a log that blocks until the next line) is refused, and so
// is one that never ends. The error is the reason, after the path.
Expected<std::string> read_and_close(int fd) {
  std::string out;
  std::string error;
  struct stat st {};
  if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0 || fstat(fd, &st) != 0) {
    error = std::string(": ") + std::strerror(errno);
  } else if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
    error = kTooLarge;
  } else {
    char buf[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = errno == EAGAIN ? std::string(": not a stored file (a read would wait for data)") : std::string(": ") + std::strerror(errno);
        break;
      }
      if (n == 0) break;
      if (out.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
        error = kTooLarge;
        break;
      }
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (!error.empty()) return Error{error};
  return out;
}

// A link put in the way after the check counts as out of scope, like one there before.
std::string open_failure(const char* what, const std::string& path) {
  if (errno == ELOOP || errno == ENOTDIR) return forbidden_path(path);
  return std::string(what) + path + (errno == EINVAL ? ": not a regular file" : "");
}

class FsService final : public Service {
 public:
  std::string_view name() const override { return "fs"; }
  void handle(std::string_view command, Invoke& invoke) override {
    auto path = string_arg(invoke, "path");
    if (!path.ok()) return invoke.responder.reject(path.error().message);
    Core& core = core_of(invoke.app);
    if (command == "write_text_file" || command == "write_file") {
      auto contents = take_string_arg(invoke, "contents");
      if (!contents.ok()) return invoke.responder.reject(contents.error().message);
      auto target = core.scopes.write_target(path.value());
      if (!target) return invoke.responder.reject(forbidden_path(path.value()));
      const bool base64 = command == "write_file";
      // Checked before decoding: four characters of base64 carry three bytes.
      if (contents.value().size() > (base64 ? (kMaxFileBytes + 2) / 3 * 4 : kMaxFileBytes))
        return invoke.responder.reject("failed to write " + path.value() + kTooLarge);
      // Decoded on the run time: a large file would hold the window up.
      invoke.app.spawn([r = invoke.responder, p = path.value(), t = std::move(*target), c = std::move(contents.value()), base64] {
        std::optional<std::string> bytes = base64 ? base64_decode(c) : std::optional<std::string>(c);
        if (!bytes) return r.reject("invalid file contents: expected base64");
        if (bytes->size() > kMaxFileBytes) return r.reject("failed to write " + p + kTooLarge);
        const std::string& b = *bytes;
        const int fd = open_resolved(t, true);
        if (fd < 0) return r.reject(open_failure("failed to write ", p));
        if (!write_and_close(fd, b)) return r.reject("failed to write " + p);
        r.resolve(nullptr);
      });
    } else if (command == "read_file") {
      auto target = core.scopes.read_target(path.value());
      if (!target) return invoke.responder.reject(forbidden_path(path.value()));
      invoke.app.spawn([r = invoke.responder, p = path.value(), t = std::move(*target)] {
        const int fd = open_resolved(t, false);
        if (fd < 0) return r.reject(open_failure("failed to read ", p));
        auto bytes = read_and_close(fd);
        if (!bytes.ok()) return r.reject("failed to read " + p + bytes.error().message);
        r.resolve(base64_encode(bytes.value()));
      });
    } else {
      reject_unknown(invoke);
    }
  }
};

}  // namespace

std::unique_ptr<Service> make_opener_service() { return std::make_unique<OpenerService>(); }
std::unique_ptr<Service> make_single_instance_service(SecondInstanceCallback cb) {
  return std::make_unique<SingleInstanceService>(std::move(cb));
}
std::unique_ptr<Service> make_dialog_service() { return std::make_unique<DialogService>(); }
std::unique_ptr<Service> make_fs_service() { return std::make_unique<FsService>(); }
std::unique_ptr<Service> make_shell_service() { return std::make_unique<ShellService>(); }

}  // namespace shell
