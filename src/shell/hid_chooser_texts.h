// The device chooser's texts in the app's language. The page tells the host its language with
// the same codes as the tray menu's (exact, case-sensitive); until it does, and for a code the
// table does not know, the chooser speaks the tray's default language, Chinese.
#pragma once

#include <string>
#include <string_view>

namespace shell::hid {

struct ChooserTexts {
  std::string title;        // the dialog's title
  std::string prompt;       // above the list, with the list's mnemonic
  std::string empty;        // above the list when no device matches
  std::string cancel;       // button, with its mnemonic
  std::string connect;      // button, with its mnemonic
  std::string unknown;      // a device without a product name
  std::string cannot_open;  // before the reason a device cannot be opened
};

ChooserTexts chooser_texts(std::string_view code);

}  // namespace shell::hid
