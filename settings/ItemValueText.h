// What an index of a carried item stands for on the board, for people: the
// decimal text of a number item (extra strings as they are) or the option of
// a string item. Worked out from the record read at start only, so showing it
// costs no library call and never a message box; where the item classes would
// answer with a box (booleans, other kinds) the index stands alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "firmware/BiosItem.h"

namespace railmind {

class OcItem;

// The board's text for `index`; nothing when the index has none: a boolean,
// an item whose record did not give its kind's class, an index past the
// values or options the record lists, an empty option.
std::optional<std::wstring> ItemValueText(const BiosItemW& item, uint32_t index);
std::optional<std::wstring> ItemValueText(const OcItem& entry, uint32_t index);

// ItemValueText as the outcomes keep it: empty where the index has no text.
std::wstring BoardText(const OcItem& entry, uint32_t index);

// A value as a person is shown it: "41 (0.800)", or "41" where it has no
// text (`text` empty).
std::wstring ValueWithText(uint32_t index, const std::wstring& text);
std::wstring ValueWithText(const OcItem& entry, uint32_t index);

}  // namespace railmind
