// The simulated board: its item groups and items, read from the board file
// ("ovacpi-board.json"). The board never changes while loaded; current
// values live in the state (SimState.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/FirmwareVocabulary.h"

namespace railmind::ovacpi {

const char* KindName(ItemKind kind);

struct BoardItem {
  uint32_t Id = 0;
  std::string Name;
  uint32_t Attributes = 0;
  ItemKind Kind = ItemKind::kNumber;
  std::optional<uint32_t> FixedIndex;  // element 3 of the record; else the current value
  // Number items.
  uint32_t BaseWord = 0;
  uint32_t StepWord = 0;
  uint32_t NumericCount = 0;
  std::vector<std::string> Extras;
  // String items.
  std::vector<std::string> Options;
  // Current value after a reset. For the ratio item: the active ratio.
  uint32_t DefaultValue = 0;
  // The ratio item only: the value of each selector position after a reset.
  std::vector<uint32_t> DefaultPositions;

  bool Usable() const { return !LeaveAlone(Attributes); }
  // Number of valid values: extras plus numeric values, 2 for a boolean,
  // the options of a string item.
  uint32_t ValueCount() const;
};

struct BoardGroup {
  uint32_t Number = 0;
  std::vector<BoardItem> Items;
};

struct Board {
  std::string Name;
  std::vector<BoardGroup> Groups;

  const BoardGroup* FindGroup(uint32_t number) const;
  // The first definition of `id` in board order.
  const BoardItem* FindItem(uint32_t id) const;
  // Every group number that holds `id`.
  std::vector<uint32_t> GroupsHolding(uint32_t id) const;
  // The first item numbered 19 in group 3, if any.
  const BoardItem* RatioItem() const;
  const BoardItem* Selector() const;
  // The selector's value count, or 1 without a selector.
  uint32_t PositionCount() const;
  bool IsRatioItem(uint32_t id) const;
  // Whether `value` may be stored in `item`: below its value count, and for
  // the selector also 255.
  bool ValueValid(const BoardItem& item, uint32_t value) const;
  // Every distinct item id in board order.
  std::vector<uint32_t> ItemIds() const;
};

// Parses and checks a board description. On failure *error names the
// offending group or item.
bool ParseBoard(const std::string& text, Board* board, std::string* error);

// Composes the record words from their parts; false when a part is out of
// range (24-bit first value and step, 8-bit exponent).
bool ComposeBaseWord(int64_t first, int64_t exponent, uint32_t* word);
bool ComposeStepWord(int64_t step, uint32_t* word);

}  // namespace railmind::ovacpi
