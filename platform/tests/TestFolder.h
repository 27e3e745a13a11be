// A fresh temporary folder for one test, removed afterwards. On POSIX it is
// also the root prefix (RAILMIND_ROOT) of the back end while it lives, so
// the registry, runtime folder and common app data all lie inside it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace railmind::platform::testing {

// Instances alive at the same time must end in reverse order of creation: each one saves the root
// it found and puts that back, and the variable belongs to the whole process.
class TestFolder {
 public:
  TestFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // The counter keeps folders of one process apart even within one clock tick. A stamp of
    // 12345678901 with counter 0 gives "rmt-45678901-0".
    path_ = std::filesystem::temp_directory_path() /
            ("rmt-" + std::to_string(stamp % 100000000) + "-" + std::to_string(counter.fetch_add(1)));
    std::filesystem::create_directories(path_);
#ifndef _WIN32
    const char* previous = std::getenv("RAILMIND_ROOT");
    // Tells an unset variable from an empty one, so the destructor knows whether to restore or
    // unset. The value is copied because setenv may invalidate the pointer from getenv.
    hadRoot_ = previous != nullptr;
    if (hadRoot_) previousRoot_ = previous;
    ::setenv("RAILMIND_ROOT", path_.c_str(), 1);
#endif
  }
  ~TestFolder() {
#ifndef _WIN32
    if (hadRoot_) {
      ::setenv("RAILMIND_ROOT", previousRoot_.c_str(), 1);
    } else {
      ::unsetenv("RAILMIND_ROOT");
    }
#endif
    // With an error code remove_all reports failure instead of throwing, which in a destructor
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }

  static void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  // A file that can't be opened reads as an empty string.
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Names come in no fixed order.
  static std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    return names;
  }

 private:
  std::filesystem::path path_;
#ifndef _WIN32
  bool hadRoot_ = false;
  std::string previousRoot_;
#endif
};

}  // namespace railmind::platform::testing
