/*
 * Decides at three moments whether CPU ratio takes part, and gives the first reason found against
 * it. The snapshot's answer is handed on to the restore, which can withdraw it but never grant it.
 */
#include "settings/RatioPart.h"

#include "firmware/AcpiLibrary.h"
#include "settings/CPURatioManager.h"

namespace railmind {
namespace {

RatioPart Absent(RatioAbsence why, uint32_t positions = 0) { return {false, why, positions}; }

}  // namespace

RatioPart RatioPartAtStart(const CPURatioManager& ratio) {
  if (!IsAcpiBound()) return Absent(RatioAbsence::kNoLibrary);
  if (!RatioItemUsable()) return Absent(RatioAbsence::kNoRatioItem);
  switch (ratio.GetState()) {
    case RatioState::kNoGroup:
      return Absent(RatioAbsence::kNoGroup);
    case RatioState::kNoUsableItem:
      return Absent(RatioAbsence::kNoUsableItem);
    case RatioState::kTooManyPositions:
      return Absent(RatioAbsence::kTooManyPositions, GetRatioPositionCount());
    case RatioState::kActive:
      break;
  }
  // An active manager is not enough: with a count of 0 there is nothing to carry.
  if (ratio.GetCount() == 0) return Absent(RatioAbsence::kNoPositions);
  return {true, RatioAbsence::kNone, ratio.GetCount()};
}

RatioPart RatioPartAtEvent(bool serviceOwnsRatio) {
  if (serviceOwnsRatio) return Absent(RatioAbsence::kServiceOwnsRatio);
  if (!RatioItemUsable()) return Absent(RatioAbsence::kNoRatioItem);
  return {true, RatioAbsence::kNone, 0};
}

RatioPart RatioPartAtRestore(const RatioPart& atSnapshot, bool serviceOwnsRatio) {
  // A refusal keeps the snapshot's own reason, even if the service has taken the ratio over since.
  if (!atSnapshot.TakesPart) return atSnapshot;
  if (serviceOwnsRatio) return Absent(RatioAbsence::kServiceOwnsRatio);
  return atSnapshot;
}

}  // namespace railmind
