// The page's permissions: the one capability, the permission data that resolves its identifiers,
// and the runtime authority that every plugin command call from a page is checked against.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vornax {

struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;      // window label patterns
  bool local = true;                     // pages served by the host itself
  std::vector<std::string> permissions;  // "plugin:allow-command" identifiers, in order
};

// One way a command key is allowed: for local pages and windows matching the pattern.
struct CommandGrant {
  bool local = true;
  std::string window_pattern;
};

// A published permission: its identifier and the command keys it allows.
struct PermissionEntry {
  std::string_view identifier;  // "dialog:allow-save"
  std::string_view command;     // "plugin:dialog|save"
};

// The permission data carried by the program (enough to resolve the capability's identifiers).
std::span<const PermissionEntry> permission_manifest();

class RuntimeAuthority {
 public:
  RuntimeAuthority() = default;
  RuntimeAuthority(std::map<std::string, std::vector<CommandGrant>> allowed,
                   std::map<std::string, std::vector<CommandGrant>> denied);

  // Nothing when `command_key` may be called from the window `window_label` (a local page when
  // `local`), else the page's refusal text: "Command <key> not allowed by ACL".
  std::optional<std::string> check(std::string_view command_key, std::string_view window_label,
                                   bool local) const;

  const std::map<std::string, std::vector<CommandGrant>>& allowed() const { return allowed_; }

 private:
  std::map<std::string, std::vector<CommandGrant>> allowed_;
  std::map<std::string, std::vector<CommandGrant>> denied_;
};

// The application's one capability: "main-dialog-capability" for the window "main".
Capability main_capability();

// Resolves every permission of `cap` through the manifest into the allowed-command map; throws
// std::invalid_argument for an identifier the manifest does not know.
RuntimeAuthority resolve_capability(const Capability& cap);

// Shell-style glob: '*' matches any run, '?' one character; everything else literally.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace vornax
