// The images of an icon file (.ico) whose entries are PNG-compressed, as the application's
// "/favicon.ico" is: the window gets every size, not only the smallest.
#pragma once

#include <string_view>
#include <vector>

namespace shell {

// The PNG data of each entry of `ico`, in the file's order. Entries that are not PNG (bitmaps) or
// that lie outside the file are left out; nothing at all for data that is not an icon file.
std::vector<std::string_view> ico_png_images(std::string_view ico);

}  // namespace shell
