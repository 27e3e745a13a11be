/*
 * Routes the library's two value calls to a board object. The library table holds plain function
 * pointers, which cannot carry an object, so the calls find their board through one shared
 * pointer. The constructor makes a board current and the destructor puts the previous one back, so
 * nested boards must end in reverse order. A call checks the planted faults, goes to the ratio
 * model or the fake, and is then journaled.
 */
#include "settings/tests/TestBoard.h"

#include "firmware/FirmwareVocabulary.h"

namespace railmind::testing {
namespace {

TestBoard* g_board = nullptr;

std::string Number(uint32_t id) { return std::to_string(ItemNumber(id)); }

extern "C" {
uint32_t RAILMIND_CDECL BoardGetItem(uint32_t id, uint32_t* value) { return g_board ? g_board->GetItem(id, value) : 0; }
uint32_t RAILMIND_CDECL BoardSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  return g_board ? g_board->SetItem(id, value, mode) : 0;
}
}

}  // namespace

TestBoard::TestBoard() : previous_(g_board), fakeApi_(acpi.Api()) { g_board = this; }

TestBoard::~TestBoard() { g_board = previous_; }

AcpiApi TestBoard::Api() const {
  AcpiApi api = fakeApi_;
  api.AcpiGetItem = &BoardGetItem;
  api.AcpiSetItem = &BoardSetItem;
  return api;
}

void TestBoard::SetRatioItem(uint32_t ratioId, std::vector<uint32_t> perPosition) {
  hasRatio_ = true;
  ratioId_ = ratioId;
  ratioValues_ = std::move(perPosition);
}

// Turns the relative count into an absolute one: after 3 reads, nth 2 stores 5. Reads are numbered
// from 1, so 0 is free to mean all of them.
void TestBoard::FailRead(uint32_t id, uint32_t nth) { failedReads_.insert({id, nth == 0 ? 0 : readsSeen_[id] + nth}); }

void TestBoard::ClearFaults() {
  failedReads_.clear();
  failedSets_.clear();
  keptValues_.clear();
}

uint32_t TestBoard::GetItem(uint32_t id, uint32_t* value) {
  // Counted before the fault check, so failed reads use up a number too.
  const uint32_t nth = ++readsSeen_[id];
  std::string op = "get " + Number(id);
  uint32_t result = 0;
  if (failedReads_.count({id, 0}) == 0 && failedReads_.count({id, nth}) == 0) {
    if (hasRatio_ && id == ratioId_) {
      if (selector_ < ratioValues_.size()) {
        *value = ratioValues_[selector_];
        result = 1;
      }
    } else {
      result = fakeApi_.AcpiGetItem(id, value);
    }
  }
  if (!CallSucceeded(result)) op += " fail";
  ops.push_back(op);
  return result;
}

uint32_t TestBoard::SetItem(uint32_t id, uint32_t value, uint32_t mode) {
  std::string op = "set " + Number(id) + "=" + std::to_string(value) + " mode " + std::to_string(mode);
  uint32_t result = 0;
  if (failedSets_.count(id) == 0) {
    if (id == kRatioSelectorId) {
      selector_ = value;
      result = 1;
    } else if (hasRatio_ && id == ratioId_) {
      // Under the final selector value the ratio is applied as a whole; no position changes.
      if (selector_ < ratioValues_.size()) ratioValues_[selector_] = value;
      // With 4 positions, a write under selector 255 succeeds without changing a value, while one
      // under selector 7 fails.
      result = selector_ < ratioValues_.size() || selector_ == kActiveRatioSelector ? 1 : 0;
    } else {
      result = fakeApi_.AcpiSetItem(id, value, mode);
      auto kept = keptValues_.find(id);
      // Done after the fake's own write, so the caller sees success and a later read returns the
      // kept value.
      if (result != 0 && kept != keptValues_.end()) acpi.SetValue(id, kept->second);
    }
  }
  if (result == 0) op += " fail";
  ops.push_back(op);
  return result;
}

}  // namespace railmind::testing
