#include "settings/ItemValueText.h"

#include "firmware/FirmwareVocabulary.h"
#include "settings/Poweritemmanager_common.h"

namespace railmind {

std::optional<std::wstring> ItemValueText(const BiosItemW& item, uint32_t index) {
  // Only the classes whose IndexToString reads the kept record: the base
  // class shows a box, and a frequency entry's own text goes through
  // IndexToValue, which shows one for an extra string.
  switch (KindOfId(item.GetId())) {
    case ItemKind::kNumber: {
      const auto* number = dynamic_cast<const BiosNumberItemW*>(&item);
      // Past the listed values the index stands for nothing on the board.
      if (number == nullptr || index >= number->GetIndexCount()) return std::nullopt;
      return number->IndexToString(index);
    }
    case ItemKind::kString: {
      const auto* options = dynamic_cast<const BiosStringItemW*>(&item);
      if (options == nullptr) return std::nullopt;
      std::wstring text = options->IndexToString(index);
      if (text.empty()) return std::nullopt;
      return text;
    }
    case ItemKind::kBoolean:
      break;
  }
  return std::nullopt;
}

std::optional<std::wstring> ItemValueText(const OcItem& entry, uint32_t index) {
  return ItemValueText(entry.GetItem(), index);
}

std::wstring BoardText(const OcItem& entry, uint32_t index) {
  return ItemValueText(entry, index).value_or(std::wstring());
}

std::wstring ValueWithText(uint32_t index, const std::wstring& text) {
  return std::to_wstring(index) + (text.empty() ? std::wstring() : L" (" + text + L")");
}

std::wstring ValueWithText(const OcItem& entry, uint32_t index) { return ValueWithText(index, BoardText(entry, index)); }

}  // namespace railmind
