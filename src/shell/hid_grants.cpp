#include "hid_grants.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace shell::hid {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr int kFileVersion = 1;

}  // namespace

bool same_device(const GrantKey& a, const GrantKey& b) {
  if (a.vendor_id != b.vendor_id || a.product_id != b.product_id || a.serial != b.serial) return false;
  return !a.serial.empty() || a.product_name == b.product_name;
}

GrantStore::GrantStore(std::string path) : path_(std::move(path)) { load(); }

bool GrantStore::granted(const std::string& origin, const GrantKey& key) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const Entry& e) { return e.origin == origin && same_device(e.key, key); });
}

void GrantStore::grant(const std::string& origin, const GrantKey& key) {
  if (granted(origin, key)) return;
  entries_.push_back({origin, key});
  save();
}

void GrantStore::forget(const std::string& origin, const GrantKey& key) {
  const auto before = entries_.size();
  std::erase_if(entries_, [&](const Entry& e) { return e.origin == origin && same_device(e.key, key); });
  if (entries_.size() != before) save();
}

void GrantStore::load() {
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  const Json doc = Json::parse(text, nullptr, false);
  std::vector<Entry> read;
  bool good = doc.is_object() && doc.value("version", 0) == kFileVersion && doc.contains("grants") && doc["grants"].is_array();
  if (good)
    for (const auto& g : doc["grants"]) {
      auto text_of = [&](const char* k) { return g.contains(k) && g[k].is_string(); };
      auto id_of = [&](const char* k) {
        return g.contains(k) && g[k].is_number_integer() && g[k].get<std::int64_t>() >= 0 && g[k].get<std::int64_t>() <= 0xFFFF;
      };
      if (!g.is_object() || !text_of("origin") || !text_of("serial") || !text_of("productName") || !id_of("vendorId") ||
          !id_of("productId")) {
        good = false;
        break;
      }
      read.push_back({g["origin"].get<std::string>(),
                      {static_cast<std::uint16_t>(g["vendorId"].get<int>()), static_cast<std::uint16_t>(g["productId"].get<int>()),
                       g["serial"].get<std::string>(), g["productName"].get<std::string>()}});
    }
  if (good) {
    entries_ = std::move(read);
    return;
  }
  // Keep the damaged file for whoever wants to look at it; never overwrite an earlier one.
  std::string aside = path_ + ".corrupt";
  for (int n = 2; fs::exists(aside); ++n) aside = path_ + ".corrupt-" + std::to_string(n);
  std::error_code ec;
  fs::rename(path_, aside, ec);
  notice = "the device permissions file " + path_ + " is damaged; " +
           (ec ? "it could not be moved aside (" + ec.message() + ")" : "it was kept as " + aside) +
           " and no device is permitted until one is chosen again";
}

void GrantStore::save() {
  Json grants = Json::array();
  for (const auto& e : entries_)
    grants.push_back({{"origin", e.origin},
                      {"vendorId", e.key.vendor_id},
                      {"productId", e.key.product_id},
                      {"serial", e.key.serial},
                      {"productName", e.key.product_name}});
  const std::string text = Json{{"version", kFileVersion}, {"grants", grants}}.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::error_code ec;
  const fs::path target(path_);
  if (target.has_parent_path()) {
    // A directory made here is private, as the web view's own data beside it.
    if (fs::create_directories(target.parent_path(), ec)) chmod(target.parent_path().c_str(), 0700);
  }
  // Written beside the file and renamed over it, so a failed write leaves the old file whole.
  const std::string temp = path_ + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      notice = "the device permissions could not be written to " + path_ + "; they hold until the program ends";
      return;
    }
  }
  fs::rename(temp, path_, ec);
  if (ec) {
    fs::remove(temp, ec);
    notice = "the device permissions could not be written to " + path_ + "; they hold until the program ends";
  }
}

}  // namespace shell::hid
