/*
 * Runs each change of state as one locked read, step and write. LoadBoard must succeed before Run,
 * because the state is checked against the board. Run passes the state to the step in a
 * Transaction and then saves what the step marked. A step must not call Run or Journal on the same
 * folder, since it would wait for the lock its own caller holds.
 */
#include "sim/ovacpi/lib/SimFolder.h"

#include "sim/ovacpi/lib/SimFiles.h"

namespace railmind::ovacpi {

bool SimFolder::LoadBoard(std::string* error) {
  board_.reset();
  std::string text;
  bool missing = false;
  const auto path = PathOf(kBoardFileName);
  if (!ReadWholeFile(path, &text, &missing)) {
    *error = (missing ? "no board file at " : "cannot read ") + path.string();
    return false;
  }
  // Parsed into a separate board, so a half-parsed one never becomes visible through GetBoard.
  auto board = std::make_unique<Board>();
  std::string parseError;
  if (!ParseBoard(text, board.get(), &parseError)) {
    *error = path.string() + ": " + parseError;
    return false;
  }
  board_ = std::move(board);
  return true;
}

bool SimFolder::Run(const std::function<void(Transaction&)>& step, std::string* error, bool startOverOnBadState) {
  if (board_ == nullptr) {
    *error = "no board is loaded";
    return false;
  }
  auto lock = FolderLock::Acquire(folder_, error);
  if (lock == nullptr) return false;
  Transaction transaction;
  std::string text;
  bool missing = false;
  const auto statePath = PathOf(kStateFileName);
  if (ReadWholeFile(statePath, &text, &missing)) {
    std::string parseError;
    if (!ParseState(text, *board_, &transaction.State, &parseError)) {
      if (startOverOnBadState) {
        transaction.State = DefaultState(*board_);
        // Set before the step, like for a missing file below, so the step sees that a write is
        // pending.
        transaction.Modified = true;
        step(transaction);
        return ReplaceWholeFile(statePath, StateToJson(transaction.State), error);
      }
      *error = statePath.string() + ": " + parseError;
      return false;
    }
  } else if (missing) {
    transaction.State = DefaultState(*board_);
    transaction.Modified = true;
  } else {
    *error = "cannot read " + statePath.string();
    return false;
  }
  step(transaction);
  // The journal line is appended even when the state write fails, and the result reports the state
  // write alone.
  bool ok = true;
  if (transaction.Modified) ok = ReplaceWholeFile(statePath, StateToJson(transaction.State), error);
  if (!transaction.JournalLine.empty()) AppendLine(PathOf(kJournalFileName), transaction.JournalLine);
  return ok;
}

void SimFolder::Journal(const std::string& line) {
  std::string error;
  auto lock = FolderLock::Acquire(folder_, &error);
  AppendLine(PathOf(kJournalFileName), line);
}

}  // namespace railmind::ovacpi
