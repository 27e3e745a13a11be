// One simulator folder: the board file, the state file and the journal, with
// every change of state made under the folder lock.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "sim/ovacpi/lib/Board.h"
#include "sim/ovacpi/lib/SimState.h"

namespace railmind::ovacpi {

// What one locked step sees and leaves behind.
struct Transaction {
  SimState State;
  bool Modified = false;    // write State back when the step ends
  std::string JournalLine;  // appended when not empty
};

class SimFolder {
 public:
  explicit SimFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

  const std::filesystem::path& Folder() const { return folder_; }
  std::filesystem::path PathOf(const char* fileName) const { return folder_ / fileName; }

  // Reads the board file again. On failure no board is loaded.
  bool LoadBoard(std::string* error);
  const Board* GetBoard() const { return board_.get(); }

  // Takes the lock, reads the state (a missing state file starts from the
  // board's defaults and is written), runs `step`, writes the state back when
  // the step modified it, appends the step's journal line, and releases the
  // lock. False with *error when the lock or the state cannot be had or
  // written; `step` then has not run or its changes are lost.
  // With `startOverOnBadState` a state file that does not parse is replaced
  // by the board's defaults instead of failing (for a reset).
  bool Run(const std::function<void(Transaction&)>& step, std::string* error, bool startOverOnBadState = false);

  // Appends a journal line under the lock, for calls that fail before a step.
  void Journal(const std::string& line);

 private:
  std::filesystem::path folder_;
  std::unique_ptr<Board> board_;
};

}  // namespace railmind::ovacpi
