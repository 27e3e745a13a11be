/*
 * Turns the text of a board file into groups of items and answers lookups on them. ParseBoard
 * fills a local board item by item, then has CheckValues look at the whole, because the ratio
 * item's positions depend on a selector that may stand in another group. The caller's board is
 * replaced once all checks have passed. Lookups return pointers into the board's vectors, so they
 * last as long as those vectors stay unchanged.
 */
#include "sim/ovacpi/lib/Board.h"

#include <nlohmann/json.hpp>
#include <set>

#include "sim/ovacpi/lib/JsonFields.h"

namespace railmind::ovacpi {

using nlohmann::json;

// ReadItem compares these texts with "kind" in the board file, so they are part of the file
// format.
const char* KindName(ItemKind kind) {
  switch (kind) {
    case ItemKind::kBoolean:
      return "boolean";
    case ItemKind::kString:
      return "string";
    case ItemKind::kNumber:
      break;
  }
  return "number";
}

// Valid values run from 0 to one below this count: 10 numeric values and 2 extras give 12, so 0 to
// 11.
uint32_t BoardItem::ValueCount() const {
  switch (Kind) {
    case ItemKind::kBoolean:
      return 2;
    case ItemKind::kString:
      return static_cast<uint32_t>(Options.size());
    case ItemKind::kNumber:
      break;
  }
  return NumericCount + static_cast<uint32_t>(Extras.size());
}

const BoardGroup* Board::FindGroup(uint32_t number) const {
  for (const auto& group : Groups) {
    if (group.Number == number) return &group;
  }
  return nullptr;
}

const BoardItem* Board::FindItem(uint32_t id) const {
  for (const auto& group : Groups) {
    for (const auto& item : group.Items) {
      if (item.Id == id) return &item;
    }
  }
  return nullptr;
}

// The break lists a group once even if it holds the id twice.
std::vector<uint32_t> Board::GroupsHolding(uint32_t id) const {
  std::vector<uint32_t> numbers;
  for (const auto& group : Groups) {
    for (const auto& item : group.Items) {
      if (item.Id == id) {
        numbers.push_back(group.Number);
        break;
      }
    }
  }
  return numbers;
}

// Matches by item number within the ratio group, so an item with the same number in another group
// is not taken for the ratio.
const BoardItem* Board::RatioItem() const {
  const BoardGroup* group = FindGroup(kRatioGroup);
  if (group == nullptr) return nullptr;
  for (const auto& item : group->Items) {
    if (ItemNumber(item.Id) == kRatioItemNumber) return &item;
  }
  return nullptr;
}

const BoardItem* Board::Selector() const { return FindItem(kRatioSelectorId); }

// A selector with a count of 0 gives 0 positions, unlike a missing selector, which gives 1.
uint32_t Board::PositionCount() const {
  const BoardItem* selector = Selector();
  return selector == nullptr ? 1 : selector->ValueCount();
}

// Compares ids, so a second definition of the ratio's id in another group counts as the ratio item
// too.
bool Board::IsRatioItem(uint32_t id) const {
  const BoardItem* ratio = RatioItem();
  return ratio != nullptr && ratio->Id == id;
}

// A selector with 4 positions accepts 0 to 3 and also 255, which lies outside its count.
bool Board::ValueValid(const BoardItem& item, uint32_t value) const {
  if (item.Id == kRatioSelectorId && value == kActiveRatioSelector) return true;
  return value < item.ValueCount();
}

// The set tells whether an id is new, while the vector keeps the board order that the set would
// lose.
std::vector<uint32_t> Board::ItemIds() const {
  std::vector<uint32_t> ids;
  std::set<uint32_t> seen;
  for (const auto& group : Groups) {
    for (const auto& item : group.Items) {
      if (seen.insert(item.Id).second) ids.push_back(item.Id);
    }
  }
  return ids;
}

// The first value takes bits 0-23 and the exponent bits 24-31, both in two's complement: -1 and -2
// give 0xFEFFFFFF. The range is tested first because the masks would silently cut off larger
// numbers.
bool ComposeBaseWord(int64_t first, int64_t exponent, uint32_t* word) {
  if (first < -(1 << 23) || first >= (1 << 23) || exponent < -128 || exponent > 127) return false;
  *word = (static_cast<uint32_t>(first) & 0xFFFFFFu) | ((static_cast<uint32_t>(exponent) & 0xFFu) << 24);
  return true;
}

// The top byte stays 0 even for a negative step: -1 gives 0x00FFFFFF.
bool ComposeStepWord(int64_t step, uint32_t* word) {
  if (step < -(1 << 23) || step >= (1 << 23)) return false;
  *word = static_cast<uint32_t>(step) & 0xFFFFFFu;
  return true;
}

namespace {

// An absent field counts as success and leaves *out as it was; a caller that needs entries has to
// test for them. After a failure, *out may hold the texts read so far.
bool ReadStrings(const json& node, const char* field, std::vector<std::string>* out, std::string* error) {
  auto it = node.find(field);
  if (it == node.end()) return true;
  if (!it->is_array()) {
    *error = std::string("\"") + field + "\" must be an array of texts";
    return false;
  }
  for (const auto& text : *it) {
    if (!text.is_string()) {
      *error = std::string("\"") + field + "\" must be an array of texts";
      return false;
    }
    out->push_back(text.get<std::string>());
  }
  return true;
}

bool ReadNumberFields(const json& node, BoardItem* item, std::string* error) {
  if (auto it = node.find("baseWord"); it != node.end()) {
    // The comma form sets the error text and then returns false. A "baseWord" takes precedence:
    // "first" and "exponent" are not looked at when it is present.
    if (!ReadU32(*it, &item->BaseWord)) return *error = "\"baseWord\" must be a 32-bit number", false;
  } else {
    int64_t first = 0;
    int64_t exponent = 0;
    // Read in the 32-bit range and narrowed by ComposeBaseWord, so 9000000 gets the message about
    // 24 bits. Absent parts stay 0.
    if (auto f = node.find("first"); f != node.end() && !ReadInteger(*f, INT32_MIN, INT32_MAX, &first)) {
      return *error = "\"first\" must be a number", false;
    }
    if (auto e = node.find("exponent"); e != node.end() && !ReadInteger(*e, INT32_MIN, INT32_MAX, &exponent)) {
      return *error = "\"exponent\" must be a number", false;
    }
    if (!ComposeBaseWord(first, exponent, &item->BaseWord)) {
      return *error = "\"first\" must fit 24 bits and \"exponent\" 8 bits (two's complement)", false;
    }
  }
  if (auto it = node.find("stepWord"); it != node.end()) {
    if (!ReadU32(*it, &item->StepWord)) return *error = "\"stepWord\" must be a 32-bit number", false;
  } else {
    // An absent step counts as 1.
    int64_t step = 1;
    if (auto s = node.find("step"); s != node.end() && !ReadInteger(*s, INT32_MIN, INT32_MAX, &step)) {
      return *error = "\"step\" must be a number", false;
    }
    if (!ComposeStepWord(step, &item->StepWord)) return *error = "\"step\" must fit 24 bits", false;
  }
  auto count = node.find("count");
  if (count == node.end() || !ReadU32(*count, &item->NumericCount)) {
    return *error = "a number item needs \"count\", its number of numeric values", false;
  }
  // A count of 0 is allowed: it describes a selector without positions.
  return ReadStrings(node, "extras", &item->Extras, error);
}

bool ReadItem(const json& node, BoardItem* item, std::string* error) {
  if (!node.is_object()) return *error = "an item must be an object", false;
  auto id = node.find("id");
  if (id == node.end() || !ReadU32(*id, &item->Id)) return *error = "\"id\" must be a 32-bit number", false;
  auto name = node.find("name");
  if (name == node.end() || !name->is_string()) return *error = "\"name\" must be a text", false;
  item->Name = name->get<std::string>();
  if (auto attributes = node.find("attributes"); attributes != node.end() && !ReadU32(*attributes, &item->Attributes)) {
    return *error = "\"attributes\" must be a 32-bit number", false;
  }
  item->Kind = KindOfId(item->Id);
  // The kind comes from the id; the field in the file is a cross-check and cannot change it.
  if (auto kind = node.find("kind"); kind != node.end()) {
    if (!kind->is_string() || kind->get<std::string>() != KindName(item->Kind)) {
      *error = std::string("\"kind\" must be \"") + KindName(item->Kind) + "\" for the type code of this id";
      return false;
    }
  }
  if (auto index = node.find("index"); index != node.end()) {
    // Stored only when the field is present, so a fixed index of 0 stays distinct from none.
    uint32_t fixed = 0;
    if (!ReadU32(*index, &fixed)) return *error = "\"index\" must be a 32-bit number", false;
    item->FixedIndex = fixed;
  }
  if (item->Kind == ItemKind::kNumber && !ReadNumberFields(node, item, error)) return false;
  if (item->Kind == ItemKind::kString) {
    if (!ReadStrings(node, "options", &item->Options, error)) return false;
    // Without options the value count would be 0 and no value could be valid.
    if (item->Options.empty()) return *error = "a string item needs \"options\"", false;
  }
  // Its range is left to CheckValues, which can name the item in its message.
  if (auto value = node.find("value"); value != node.end() && !ReadU32(*value, &item->DefaultValue)) {
    return *error = "\"value\" must be a 32-bit number", false;
  }
  if (auto positions = node.find("positions"); positions != node.end()) {
    if (!positions->is_array()) return *error = "\"positions\" must be an array of values", false;
    for (const auto& value : *positions) {
      uint32_t v = 0;
      if (!ReadU32(value, &v)) return *error = "\"positions\" must be an array of values", false;
      item->DefaultPositions.push_back(v);
    }
  }
  return true;
}

bool CheckValues(Board* board, std::string* error) {
  // The board itself is not const, so the cast allows filling in the positions below. The pointer
  // stays good because the loops do not add or remove items.
  BoardItem* ratio = const_cast<BoardItem*>(board->RatioItem());
  const uint32_t positions = board->PositionCount();
  for (auto& group : board->Groups) {
    for (auto& item : group.Items) {
      const std::string where = "item " + Hex32(item.Id) + " (" + item.Name + "): ";
      // Lets an item without any values keep the default 0, which would otherwise fail since 0 is
      // not below 0.
      const bool emptyRange = item.ValueCount() == 0 && item.DefaultValue == 0;
      if (!emptyRange && !board->ValueValid(item, item.DefaultValue)) {
        *error = where + "\"value\" " + std::to_string(item.DefaultValue) + " is not below its value count " +
                 std::to_string(item.ValueCount());
        return false;
      }
      // Compared by address, so another definition of the same id is not the ratio item here and
      // may not have positions.
      if (&item != ratio) {
        if (!item.DefaultPositions.empty()) return *error = where + "only the ratio item has \"positions\"", false;
        continue;
      }
      // With 4 positions and a default of 12, this gives 12, 12, 12, 12.
      if (item.DefaultPositions.empty()) item.DefaultPositions.assign(positions, item.DefaultValue);
      if (item.DefaultPositions.size() != positions) {
        *error = where + "\"positions\" needs " + std::to_string(positions) + " values, one per selector position";
        return false;
      }
      // A ratio item with no values passed the test above, but is refused here if there is at
      // least one position.
      for (uint32_t v : item.DefaultPositions) {
        if (!board->ValueValid(item, v)) return *error = where + "a position value is out of range", false;
      }
    }
  }
  return true;
}

}  // namespace

bool ParseBoard(const std::string& text, Board* board, std::string* error) {
  // The last argument turns exceptions off; malformed text gives a discarded value, tested next.
  const json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) return *error = "the board file is not valid JSON", false;
  if (!root.is_object()) return *error = "the board file must hold an object", false;
  Board result;
  // A missing name, or one that is not a text, is no error and leaves the name empty.
  if (auto name = root.find("name"); name != root.end() && name->is_string()) result.Name = name->get<std::string>();
  auto groups = root.find("groups");
  if (groups == root.end() || !groups->is_array()) return *error = "the board needs a \"groups\" array", false;
  std::set<uint32_t> numbers;
  for (const auto& node : *groups) {
    BoardGroup group;
    auto number = node.is_object() ? node.find("number") : node.end();
    // The tests run from left to right, so the number is not read when the node is no object or
    // lacks it.
    if (!node.is_object() || number == node.end() || !ReadU32(*number, &group.Number)) {
      return *error = "every group needs a \"number\"", false;
    }
    // A group number may appear once, whereas an item id may recur in several groups.
    if (!numbers.insert(group.Number).second) {
      return *error = "group " + std::to_string(group.Number) + " is described twice", false;
    }
    auto items = node.find("items");
    if (items == node.end() || !items->is_array()) {
      return *error = "group " + std::to_string(group.Number) + " needs an \"items\" array", false;
    }
    for (const auto& itemNode : *items) {
      BoardItem item;
      std::string itemError;
      // The item reports into a text of its own so that its place can be put in front. Places
      // count from 0: the third item of group 3 gives "group 3, item 2: ".
      if (!ReadItem(itemNode, &item, &itemError)) {
        *error =
            "group " + std::to_string(group.Number) + ", item " + std::to_string(group.Items.size()) + ": " + itemError;
        return false;
      }
      group.Items.push_back(std::move(item));
    }
    result.Groups.push_back(std::move(group));
  }
  if (!CheckValues(&result, error)) return false;
  *board = std::move(result);
  return true;
}

}  // namespace railmind::ovacpi
