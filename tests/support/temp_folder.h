// A temporary folder, removed with its contents when the object goes, and a
// guard that makes it the library's data folder meanwhile.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "korvella/library.h"

namespace korvella::test {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/korvella_test_XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempFolder() { std::filesystem::remove_all(path_); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class DataFolder {
 public:
  explicit DataFolder(const TempFolder& folder) : DataFolder(folder.path().string()) {}
  explicit DataFolder(std::string path) : path_(std::move(path)) {
    const char* paths[1] = {path_.c_str()};
    Korvella_setDataPaths(paths, 1);
  }
  ~DataFolder() { Korvella_setDataPaths(nullptr, -1); }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;

 private:
  std::string path_;
};

}  // namespace korvella::test
