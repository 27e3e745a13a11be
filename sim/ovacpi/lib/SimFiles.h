// The files of the simulator beside the library, and the lock that keeps the
// library and the ovacpi-sim tool from changing them at the same time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace railmind::ovacpi {

inline constexpr const char* kBoardFileName = "ovacpi-board.json";
inline constexpr const char* kStateFileName = "ovacpi-state.json";
inline constexpr const char* kJournalFileName = "ovacpi-journal.log";
inline constexpr const char* kLockFileName = "ovacpi-state.lock";

// The folder that holds the module (library or program) this code is linked
// into; empty when the system cannot tell.
std::filesystem::path ModuleFolder();

// An exclusive lock on the folder's lock file, held until destroyed. Blocks
// while another thread or process holds it.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
  // Null with *error set when the lock file cannot be opened or locked.
  static std::unique_ptr<FolderLock> Acquire(const std::filesystem::path& folder, std::string* error);
};

// Whole-file helpers. Reading a missing file gives false with *missing set.
bool ReadWholeFile(const std::filesystem::path& path, std::string* text, bool* missing);
// Writes a temporary file beside `path` and renames it over `path`, so a
// reader never sees half a file.
bool ReplaceWholeFile(const std::filesystem::path& path, const std::string& text, std::string* error);
// Appends one line (a newline is added) and flushes it.
bool AppendLine(const std::filesystem::path& path, const std::string& line);

}  // namespace railmind::ovacpi
