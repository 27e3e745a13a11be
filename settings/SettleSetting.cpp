#include "settings/SettleSetting.h"

#include <string>

#include "platform/DebugOutput.h"
#include "settings/RailmindDword.h"
#include "settings/SettleCheck.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

}  // namespace

uint32_t ReadSettleSeconds() {
  const DwordRead read = ReadRailmindDword(kSettleSecondsValue);
  switch (read.Result) {
    case DwordRead::Outcome::kAbsent:
      return 0;
    case DwordRead::Outcome::kKeyError:
      Trace(L"Settle: the key cannot be read (error " + std::to_wstring(read.Error) + L"), the settle check is off");
      return 0;
    case DwordRead::Outcome::kNotDword:
      Trace(L"Settle: SettleSeconds is not a REG_DWORD, the settle check is off");
      return 0;
    case DwordRead::Outcome::kValueError:
      Trace(L"Settle: SettleSeconds cannot be read (error " + std::to_wstring(read.Error) +
            L"), the settle check is off");
      return 0;
    case DwordRead::Outcome::kValue:
      break;
  }
  const uint32_t seconds = read.Value;
  if (seconds == 0) return 0;
  if (seconds > kSettleSecondsMax) {
    Trace(L"Settle: SettleSeconds " + std::to_wstring(seconds) + L" is outside 1 to " +
          std::to_wstring(kSettleSecondsMax) + L", the settle check is off");
    return 0;
  }
  Trace(L"Settle: the settle check runs " + std::to_wstring(seconds) + L" s after each resume");
  return seconds;
}

}  // namespace railmind
