// The CPU ratio setting of firmware group 3, carried across sleep. The ratio
// item is read and written per position; a selector item is written with the
// position before each access.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "firmware/BiosItem.h"
#include "firmware/FirmwareVocabulary.h"
#include "settings/Snapshot.h"

namespace railmind {

// Positions are selected by the numbers below the selector value that ends a
// restore: a position 255 could not be told from kActiveRatioSelector (the
// firmware then writes the active ratio, not a position). A selector with more
// indexes than this leaves the manager inactive rather than carrying positions
// it cannot select.
inline constexpr uint32_t kMaxRatioPositions = kActiveRatioSelector;

// Why a manager carries no positions, or that it carries them.
enum class RatioState {
  kActive,
  kNoGroup,           // the board has no group 3
  kNoUsableItem,      // group 3 has no usable ratio item
  kTooManyPositions,  // the selector has more positions than it can address
};

class CPURatioManager {
 public:
  // Finds the ratio item and reads every position (`first`, when given,
  // gets the reads).
  explicit CPURatioManager(std::vector<PositionRead>* first = nullptr);
  ~CPURatioManager();
  CPURatioManager(const CPURatioManager&) = delete;
  CPURatioManager& operator=(const CPURatioManager&) = delete;

  uint32_t GetCount() const { return PositionCount; }
  RatioState GetState() const { return State; }
  // Only meaningful when GetCount() is above 0.
  uint32_t GetRatioItemId() const;

  // Selects `position` and reads the ratio item; `value` is left alone when
  // the read fails.
  bool TryReadRatio(uint32_t position, uint32_t& value) const;
  // The value read at `position`, or 0 when the read fails.
  uint32_t ReadRatio(uint32_t position) const;

  // Reads every position, one PositionRead each (index = position).
  std::vector<PositionRead> Snapshot() const;
  // Writes back what `positions` read, then the last position's value again
  // under the final selector value. A position the reading did not read is
  // not written (and without the last one the final step is left out).
  // Traces and returns how many positions the library took.
  uint32_t Restore(const std::vector<PositionRead>& positions) const;

 private:
  void RestorePositions(const std::vector<PositionRead>& positions, uint32_t* written) const;

  uint32_t PositionCount = 0;
  RatioState State = RatioState::kNoGroup;
  std::unique_ptr<BiosItemW> RatioItem;
};

// The board's facts that the CPU ratio depends on, each probed once per
// process (the board does not change under a running program).
//
// The number of ratio positions: the index count of the selector item of
// group 3, or 1 when the group has no selector.
uint32_t GetRatioPositionCount();
// Whether the CPU ratio can take part as far as the board goes: item 258 of
// group 14, or else item 257, is there with the leave-alone bit clear.
bool RatioItemUsable();

// Forgets the facts above so a test can probe a new board.
void ResetBoardFactsForTesting();

}  // namespace railmind
