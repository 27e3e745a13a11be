/*
 * Puts the outcome of CPU ratio handling and of a sleep into English phrases. The ratio functions
 * build a new string because some of their texts carry counts, while the sleep functions return
 * pointers to string literals, which the caller must not free. Nothing is stored between calls,
 * and where several conditions hold at once the first test that matches decides the text.
 */
#include "outcome/OutcomeText.h"

#include <cstddef>

namespace railmind {

std::wstring RatioStartText(const RatioPart& ratio) {
  switch (ratio.Why) {
    case RatioAbsence::kNoLibrary:
      return L"not taking part, the firmware access library is not loaded";
    case RatioAbsence::kNoRatioItem:
      return L"not taking part, neither item 257 nor item 258 of group 14 is usable";
    case RatioAbsence::kNoGroup:
      return L"not taking part, the board has no group 3";
    case RatioAbsence::kNoUsableItem:
      return L"not taking part, group 3 has no usable ratio item";
    case RatioAbsence::kTooManyPositions:
      return L"not taking part, the ratio selector has more positions (" + std::to_wstring(ratio.Positions) +
             L") than Railmind can address";
    case RatioAbsence::kNoPositions:
      return L"not taking part, the ratio selector has no positions";
    case RatioAbsence::kServiceOwnsRatio:
      return L"not taking part, the system-control service looks after it";
    // With no reason for absence, control leaves the switch for the text below; a value that
    // matches no case ends up there too.
    case RatioAbsence::kNone:
      break;
  }
  return std::to_wstring(ratio.Positions) +
         L" positions, taking part unless the system-control service looks after CPU ratio (it is asked at each "
         L"suspend and resume)";
}

std::wstring RatioResumeText(const RatioRestore& ratio) {
  // Tested before TakesPart, or a ratio left to the service could get the general text and lose
  // its reason.
  if (ratio.Part.Why == RatioAbsence::kServiceOwnsRatio) {
    return L"not restored, the system-control service looks after it";
  }
  // Zero positions must stop here: 0 written of 0 would pass the next test and read as a full
  // restore.
  if (!ratio.Part.TakesPart || ratio.Positions == 0) return L"not taking part";
  if (ratio.Written == ratio.Positions) return std::to_wstring(ratio.Written) + L" positions written";
  // With 8 positions, 8 written gives "8 positions written" and 5 gives "5 of 8 positions
  // written".
  return std::to_wstring(ratio.Written) + L" of " + std::to_wstring(ratio.Positions) + L" positions written";
}

const wchar_t* SleepSeenAtText(SleepMoment moment) {
  // In SleepMoment's order; a resume while suspended never sees a sleep.
  static constexpr const wchar_t* kTexts[] = {L"a power broadcast", L"a suspend", L"a resume without a suspend",
                                              L"a resume without a suspend", L"display off", L"display on",
                                              L"display dimmed", L"the settle check"};
  // Eight texts require kSettleCheck to be 7. Only the count is checked, so a reordered enum needs
  // the table reordered by hand.
  static_assert(sizeof kTexts / sizeof kTexts[0] == static_cast<size_t>(SleepMoment::kSettleCheck) + 1,
                "one text per moment");
  const size_t index = static_cast<size_t>(moment);
  // A value beyond the table gets the first text instead of a read past the end.
  return index < sizeof kTexts / sizeof kTexts[0] ? kTexts[index] : kTexts[0];
}

const wchar_t* SleepCarryText(const SleepOutcome& sleep) {
  if (sleep.Carried) return L"the settings were restored from the snapshot taken when the display turned off";
  // The texts below give reasons that matter only when carrying is on, so this case goes first.
  if (!sleep.Carrying) return L"the settings were not carried across this sleep";
  if (sleep.KeptForResume) {
    return L"the snapshot taken when the display turned off is restored at the next resume";
  }
  if (sleep.BeganInSnapshot) {
    return L"the settings were not carried across this sleep: it began while they were read when the display "
           L"turned off";
  }
  if (sleep.SeenAt == SleepMoment::kSuspend) {
    return L"the settings were not carried across this sleep: it was seen only at the next suspend";
  }
  // Reached only when no earlier test explained the loss.
  return L"the settings were not carried across this sleep: no snapshot was taken when the display turned off";
}

}  // namespace railmind
