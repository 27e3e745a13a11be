// Railmind's own settings: REG_DWORD values under HKLM\Software\Railmind,
// each read once at start. One rule for all of them: no key or no value is
// the setting left off without a word; a value that cannot be had is off
// with one trace saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace railmind {

inline constexpr const wchar_t* kRailmindKey = L"Software\\Railmind";

// The value `name`, or nothing. The traces read "HEAD: the key cannot be read
// (error N), OFF", "HEAD: NAME is not a REG_DWORD, OFF" and "HEAD: NAME
// cannot be read (error N), OFF".
std::optional<uint32_t> ReadRailmindDword(const wchar_t* name, const wchar_t* head, const wchar_t* off);

// One line of a setting's own on the debugger output.
void TraceSetting(const std::wstring& text);

}  // namespace railmind
