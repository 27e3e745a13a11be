/*
 * Shows each box with a FirmwareUnlock alive around the call, so a lock that was let go is asked
 * for again before the caller goes on.
 */
#include "firmware/UnlockedBox.h"

#include "firmware/FirmwareLock.h"
#include "platform/MessageBoxes.h"

namespace railmind {

void ShowUnlockedBoxA(const char* text, const char* caption) {
  const FirmwareUnlock unlock;
  platform::Service<platform::MessageBoxes>::Get().ShowA(text, caption);
}

void ShowUnlockedBoxW(const wchar_t* text, const wchar_t* caption) {
  const FirmwareUnlock unlock;
  platform::Service<platform::MessageBoxes>::Get().ShowW(text, caption);
}

}  // namespace railmind
