// Whether the CPU ratio takes part, and why not: the one rule, at start and
// at each suspend and resume.
//
// At start the service is not asked (it is asked at every suspend and resume,
// where its answer decides first); the board's facts and the manager decide.
// When a snapshot is read, CPU ratio takes part when the service leaves it
// to us and item 258, or else 257, of group 14 is usable; that decision
// travels in the snapshot, and its restore writes the ratio only when the
// snapshot read it.
#pragma once

#include <cstdint>

namespace railmind {

class CPURatioManager;

enum class RatioAbsence {
  kNone,               // it takes part
  kNoLibrary,          // the firmware access library is not loaded
  kNoRatioItem,        // neither item 257 nor item 258 of group 14 is usable
  kNoGroup,            // the board has no group 3
  kNoUsableItem,       // group 3 has no usable ratio item
  kTooManyPositions,   // the selector has more positions than can be addressed
  kNoPositions,        // the selector has no positions
  kServiceOwnsRatio,   // the system-control service looks after it
};

struct RatioPart {
  bool TakesPart = false;
  RatioAbsence Why = RatioAbsence::kNone;
  // At start: the positions carried, or with kTooManyPositions the selector's.
  uint32_t Positions = 0;
};

// The start's view; the start sequence has asked the board's facts already,
// so they answer from memory.
RatioPart RatioPartAtStart(const CPURatioManager& ratio);
// A snapshot's view (a suspend, the display turning off), once the service
// has answered.
RatioPart RatioPartAtEvent(bool serviceOwnsRatio);
// A restore's view: CPU ratio takes part only when its snapshot read it
// (`atSnapshot`), and the service, asked again, still leaves it to us.
RatioPart RatioPartAtRestore(const RatioPart& atSnapshot, bool serviceOwnsRatio);

}  // namespace railmind
