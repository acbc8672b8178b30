// A private (0700) temporary directory removed with its contents at the end of the scope.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace testing_host {

struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vornax-test-XXXXXX").string();
    path = mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

}  // namespace testing_host
