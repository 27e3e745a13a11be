#include "outcome/OutcomeText.h"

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
    case RatioAbsence::kNone:
      break;
  }
  return std::to_wstring(ratio.Positions) +
         L" positions, taking part unless the system-control service looks after CPU ratio (it is asked at each "
         L"suspend and resume)";
}

std::wstring RatioResumeText(const RatioRestore& ratio) {
  if (ratio.Part.Why == RatioAbsence::kServiceOwnsRatio) {
    return L"not restored, the system-control service looks after it";
  }
  if (!ratio.Part.TakesPart || ratio.Positions == 0) return L"not taking part";
  if (ratio.Written == ratio.Positions) return std::to_wstring(ratio.Written) + L" positions written";
  return std::to_wstring(ratio.Written) + L" of " + std::to_wstring(ratio.Positions) + L" positions written";
}

}  // namespace railmind
