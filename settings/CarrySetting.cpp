#include "settings/CarrySetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/RailmindDword.h"

namespace railmind {

bool ReadCarryUnannouncedSleep() {
  const DwordRead read = ReadRailmindDword(kCarryUnannouncedSleepValue);
  std::wstring why;
  switch (read.Result) {
    case DwordRead::Outcome::kAbsent:
      return false;
    case DwordRead::Outcome::kKeyError:
      why = L"the key cannot be read (error " + std::to_wstring(read.Error) + L")";
      break;
    case DwordRead::Outcome::kNotDword:
      why = L"CarryUnannouncedSleep is not a REG_DWORD";
      break;
    case DwordRead::Outcome::kValueError:
      why = L"CarryUnannouncedSleep cannot be read (error " + std::to_wstring(read.Error) + L")";
      break;
    case DwordRead::Outcome::kValue:
      if (read.Value == 0) return false;
      if (read.Value == 1) {
        platform::Service<platform::DebugOutput>::Get().WriteW(
            L"Sleep: the settings are carried across unannounced sleeps from the display-off snapshot");
        return true;
      }
      why = L"CarryUnannouncedSleep " + std::to_wstring(read.Value) + L" is neither 0 nor 1";
      break;
  }
  platform::Service<platform::DebugOutput>::Get().WriteW(
      (L"Sleep: " + why + L", carrying across unannounced sleeps is off").c_str());
  return false;
}

}  // namespace railmind
