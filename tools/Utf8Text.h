// UTF-8 as the tools read it from files: strict decoding, and text made
// safe for a terminal.
#pragma once

#include <cstddef>
#include <string>

namespace railmind::tools {

// The code point at text[*at], stepping *at past it. False (and *at
// unchanged) for a byte that does not start a well-formed sequence: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a
// value past U+10FFFF.
bool DecodeUtf8(const std::string& text, size_t* at, char32_t* c);

// `text` with every character a terminal would act on shown escaped: the C0
// controls but newline and tab, DEL and the C1 controls as "\u00XX", a byte
// that is not well-formed UTF-8 as "\xNN".
std::string TerminalSafe(const std::string& text);

}  // namespace railmind::tools
