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

const wchar_t* SleepSeenAtText(SleepMoment moment) {
  switch (moment) {
    case SleepMoment::kPowerBroadcast:
      return L"a power broadcast";
    case SleepMoment::kSuspend:
      return L"a suspend";
    case SleepMoment::kResume:
    case SleepMoment::kResumeNotSuspended:
      return L"a resume without a suspend";
    case SleepMoment::kDisplayOff:
      return L"display off";
    case SleepMoment::kDisplayOn:
      return L"display on";
    case SleepMoment::kDisplayDimmed:
      return L"display dimmed";
  }
  return L"a power broadcast";
}

const wchar_t* SleepCarryText(const SleepOutcome& sleep) {
  if (sleep.Carried) return L"the settings were restored from the snapshot taken when the display turned off";
  if (!sleep.Carrying) return L"the settings were not carried across this sleep";
  if (sleep.SeenAt == SleepMoment::kSuspend) {
    return L"the settings were not carried across this sleep: it was seen only at the next suspend";
  }
  return L"the settings were not carried across this sleep: no snapshot was taken when the display turned off";
}

}  // namespace railmind
