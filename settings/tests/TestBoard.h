// A board for the manager tests: the in-memory ACPI library with the value
// calls (AcpiGetItem, AcpiSetItem) routed through a layer that journals them
// in a compact text form, fails chosen reads, and models the CPU ratio item
// whose value depends on the position held by the ratio selector.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "firmware/AcpiLibrary.h"
#include "tests/support/FakeAcpi.h"

namespace railmind::testing {

// Item id of a number item with type code 6 and the given item number.
constexpr uint32_t NumberId(uint32_t itemNumber) { return 0x00060000u | itemNumber; }

class TestBoard {
 public:
  TestBoard();
  ~TestBoard();
  TestBoard(const TestBoard&) = delete;
  TestBoard& operator=(const TestBoard&) = delete;

  FakeAcpi acpi;

  // The library table: the fake's, with the value calls going through this board.
  AcpiApi Api() const;

  // The ratio item: its value is per selector position. Reads at a position
  // without a value fail.
  void SetRatioItem(uint32_t ratioId, std::vector<uint32_t> perPosition);
  const std::vector<uint32_t>& RatioValues() const { return ratioValues_; }
  uint32_t Selector() const { return selector_; }

  // The nth read (1-based) of `id` from now on fails; 0 fails every read of `id`.
  void FailRead(uint32_t id, uint32_t nth = 0);
  void FailSet(uint32_t id) { failedSets_.insert(id); }
  // Writes of `id` succeed, but the item then holds `kept` (a firmware that
  // adjusts or ignores what it is given).
  void KeepValue(uint32_t id, uint32_t kept) { keptValues_[id] = kept; }
  void ClearFaults();

  // Value calls in order, as "get 32", "get 32 fail", "set 32=7 mode 2",
  // "set 32=7 mode 2 fail" (ids by item number: bits 0-15).
  std::vector<std::string> ops;

  // Bodies of the routed value calls.
  uint32_t GetItem(uint32_t id, uint32_t* value);
  uint32_t SetItem(uint32_t id, uint32_t value, uint32_t mode);

 private:
  TestBoard* previous_;
  AcpiApi fakeApi_;
  bool hasRatio_ = false;
  uint32_t ratioId_ = 0;
  std::vector<uint32_t> ratioValues_;
  uint32_t selector_ = 0;
  std::map<uint32_t, uint32_t> readsSeen_;
  std::set<std::pair<uint32_t, uint32_t>> failedReads_;  // (id, nth read), nth 0 = all
  std::set<uint32_t> failedSets_;
  std::map<uint32_t, uint32_t> keptValues_;
};

// Binds a board as the program's library for a scope.
class ScopedBoardBinding {
 public:
  explicit ScopedBoardBinding(const TestBoard& board) : binding_(board.Api()) {}

 private:
  ScopedAcpiApi binding_;
};

}  // namespace railmind::testing
