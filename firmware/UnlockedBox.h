// The one way the program shows a message box: with the firmware lock let go
// while the box is open (see FirmwareLock.h), so no other instance waits on
// a person. The start-up boxes and those of a snapshot or restore come here.
#pragma once

namespace railmind {

void ShowUnlockedBoxA(const char* text, const char* caption);
void ShowUnlockedBoxW(const wchar_t* text, const wchar_t* caption);

}  // namespace railmind
