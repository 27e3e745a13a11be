// Puts a copy of the built library, with a board, in a test's own folder, so
// that every test has its own state and journal.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/LibraryLoader.h"
#include "sim/ovacpi/lib/SimFiles.h"
#include "sim/ovacpi/tests/SimTestFolder.h"

namespace railmind::ovacpi::testing {

// A path of the build tree as this platform spells it (Wine maps Z: to /).
inline std::filesystem::path BuildTreePath(const std::string& path) {
#ifdef _WIN32
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(windows);
#else
  return std::filesystem::path(path);
#endif
}

// Copies the built library under its platform file name and the board
// `boardName` of the shipped boards into `folder`.
inline void InstallLibraryCopy(const SimTestFolder& folder, const std::string& boardName = "default.json") {
  std::error_code ec;
  std::filesystem::copy_file(BuildTreePath(OVACPI_LIBRARY_PATH),
                             folder.Path() / platform::PlatformLibraryFileName(L"ovacpi"), ec);
  ASSERT_FALSE(ec) << "copying the library: " << ec.message();
  std::filesystem::copy_file(BuildTreePath(std::string(OVACPI_BOARDS_DIR) + "/" + boardName),
                             folder.Path() / kBoardFileName, ec);
  ASSERT_FALSE(ec) << "copying board " << boardName << ": " << ec.message();
}

}  // namespace railmind::ovacpi::testing
