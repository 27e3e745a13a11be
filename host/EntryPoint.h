// The program's start: single instance, application object, main form,
// start sequence and message loop.
#pragma once

namespace railmind {

inline constexpr const wchar_t* kSingleInstanceName = L"5B1E0D47-8C3A-4F92-A6D1-3E7C20B9F148";

// Runs the program until the main form is closed. Returns 0 on every path;
// an exception from the construction or the start sequence is reported
// through the application object and ends the program.
int RunRailmind();

}  // namespace railmind
