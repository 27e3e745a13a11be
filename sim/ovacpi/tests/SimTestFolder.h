// A fresh folder per test, removed afterwards, with helpers to put a board in
// it and read the journal back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/ovacpi/lib/SimFiles.h"

namespace railmind::ovacpi::testing {

class SimTestFolder {
 public:
  SimTestFolder() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The clock value keeps separate runs apart, and the counter keeps apart folders made within
    // one process, such as two in the same test at the same tick.
    const std::string name = std::string("ovacpi-") + (info ? info->name() : "test") + "-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
                             std::to_string(counter++);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(path_);
  }
  ~SimTestFolder() {
    // The error_code overload reports a failed removal without throwing, which matters in a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // The destructor deletes the folder, so a copy would remove it while the other object still uses
  // it.
  SimTestFolder(const SimTestFolder&) = delete;
  SimTestFolder& operator=(const SimTestFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // UTF-8, which is what RunTool expects when it turns its --dir text back into a path.
  std::string PathText() const { return path_.u8string(); }

  void Write(const char* fileName, const std::string& text) const {
    // Binary mode keeps the bytes as given, without line-end translation on Windows.
    std::ofstream out(path_ / fileName, std::ios::binary | std::ios::trunc);
    out << text;
  }
  void WriteBoard(const std::string& text) const { Write(kBoardFileName, text); }
  // A file that cannot be opened reads as empty text, so a missing file and an empty one look
  // alike to the caller.
  std::string Read(const char* fileName) const {
    std::ifstream in(path_ / fileName, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // The journal's lines, optionally only those starting with `prefix`.
  std::vector<std::string> JournalLines(const std::string& prefix = "") const {
    std::istringstream in(Read(kJournalFileName));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace railmind::ovacpi::testing
