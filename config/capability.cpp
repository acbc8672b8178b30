/*
 * Decides which plugin commands a page may call. A capability names permissions and window
 * patterns; resolve_capability translates these through the manifest into grants keyed by command,
 * and RuntimeAuthority::check looks up a call's command key and compares the grants with the
 * calling window. A command without a matching grant is refused.
 */
#include "capability.h"

#include <array>
#include <stdexcept>

namespace vornax {
namespace {

// Pairs a permission identifier with the command key it opens. An identifier used in a capability
// must have an entry here, or resolving it throws.
constexpr std::array<PermissionEntry, 13> kManifest{{
    {"dialog:allow-open", "plugin:dialog|open"},
    {"dialog:allow-save", "plugin:dialog|save"},
    {"dialog:allow-message", "plugin:dialog|message"},
    {"dialog:allow-ask", "plugin:dialog|ask"},
    {"dialog:allow-confirm", "plugin:dialog|confirm"},
    {"fs:allow-read-file", "plugin:fs|read_file"},
    {"fs:allow-read-text-file", "plugin:fs|read_text_file"},
    {"fs:allow-write-file", "plugin:fs|write_file"},
    {"fs:allow-write-text-file", "plugin:fs|write_text_file"},
    {"fs:allow-exists", "plugin:fs|exists"},
    {"opener:allow-open-url", "plugin:opener|open_url"},
    {"opener:allow-open-path", "plugin:opener|open_path"},
    {"shell:allow-open", "plugin:shell|open"},
}};

// The grant's local flag must equal the caller's, so a grant for local pages does not cover remote
// ones.
bool grant_matches(const std::vector<CommandGrant>& grants, std::string_view label, bool local) {
  for (const auto& g : grants)
    if (g.local == local && glob_match(g.window_pattern, label)) return true;
  return false;
}

}  // namespace

std::span<const PermissionEntry> permission_manifest() { return kManifest; }

RuntimeAuthority::RuntimeAuthority(std::map<std::string, std::vector<CommandGrant>> allowed,
                                   std::map<std::string, std::vector<CommandGrant>> denied)
    : allowed_(std::move(allowed)), denied_(std::move(denied)) {}

std::optional<std::string> RuntimeAuthority::check(std::string_view key, std::string_view label,
                                                   bool local) const {
  const std::string k(key);
  const auto a = allowed_.find(k);
  const auto d = denied_.find(k);
  const bool allowed = a != allowed_.end() && grant_matches(a->second, label, local);
  const bool denied = d != denied_.end() && grant_matches(d->second, label, local);
  // A matching denial outweighs any number of matching grants, and a key found in neither map is
  // refused.
  if (allowed && !denied) return std::nullopt;
  return "Command " + k + " not allowed by ACL";
}

Capability main_capability() {
  return Capability{
      "main-dialog-capability",
      "",
      {"main"},
      true,
      {"dialog:allow-open", "dialog:allow-save", "fs:allow-write-text-file", "fs:allow-read-file",
       "shell:allow-open"},
  };
}

// Adds one grant per pair of permission and window pattern. The denied map stays empty, so
// refusals here come from missing grants.
RuntimeAuthority resolve_capability(const Capability& cap) {
  std::map<std::string, std::vector<CommandGrant>> allowed;
  for (const auto& id : cap.permissions) {
    const PermissionEntry* entry = nullptr;
    for (const auto& e : kManifest)
      if (e.identifier == id) entry = &e;
    if (!entry) throw std::invalid_argument("unknown permission identifier: " + id);
    for (const auto& w : cap.windows) allowed[std::string(entry->command)].push_back({cap.local, w});
  }
  return RuntimeAuthority(std::move(allowed), {});
}

// Matches in one pass with a single point of return: only the latest '*' is remembered, since an
// earlier one need not be widened again.
bool glob_match(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
  while (ti < t.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == t[ti])) {
      ++pi;
      ++ti;
    } else if (pi < p.size() && p[pi] == '*') {
      // The star first stands for nothing; mark notes where the text it covers would begin.
      star = pi++;
      mark = ti;
    } else if (star != std::string_view::npos) {
      // On a mismatch the star swallows one more character and matching resumes behind it. With
      // "ma*n" and "main", 'n' fails against 'i', mark moves from 2 to 3, and 'n' then matches.
      pi = star + 1;
      ti = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The text is used up, so the match holds only if nothing but stars was left in the pattern.
  return pi == p.size();
}

}  // namespace vornax
