// A lean in-memory ACPI access library for the fuzz targets and benchmarks.
//
// Unlike the unit-test fake it journals nothing: it keeps call counters only,
// so that a call costs little (a list it has not seen at that address costs
// one copy, see below). Its element functions honour the bounds of every
// list, and every list is self-contained, so byte copies work as well as the
// originals:
//
//   list    = [magic u32][count u32][total bytes u32] element*
//   element = [elements after this one u32][type u8][0 u8][length u16][data]
//
// Data is not padded, so an element's data may end exactly at the end of the
// list (a short word at the end of a record is really short). A list may
// start with a filler element (type 0, not counted) that AcpiFirstArg steps
// over; the broken shapes below use it to end a list at its buffer's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "firmware/AcpiApi.h"

namespace railmind::lean {

inline constexpr uint8_t kWord = 1;
inline constexpr uint8_t kText = 2;
inline constexpr uint8_t kEntry = 3;
inline constexpr uint8_t kFiller = 0;

struct Element {
  uint8_t Type = kWord;
  std::vector<uint8_t> Data;

  static Element Word(uint32_t value);
  static Element Text(const std::string& text);  // with its NUL
};
using Record = std::vector<Element>;

// Well-formed records as the item classes read them.
Record NumberRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index, uint32_t baseWord,
                    uint32_t stepWord, uint32_t valueCount, const std::vector<std::string>& extras = {});
Record BooleanRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index);
Record StringRecord(uint32_t id, const std::string& name, uint32_t attributes, uint32_t index,
                    const std::vector<std::string>& options);

// The list bytes of `elements` (element data longer than 65535 bytes is cut).
std::vector<uint8_t> EncodeList(const Record& elements);

struct CallCounts {
  uint64_t GetItem = 0;
  uint64_t SetItem = 0;
  uint64_t GGrp = 0;
  uint64_t CallMethod = 0;
  uint64_t Total() const { return GetItem + SetItem + GGrp + CallMethod; }
};

class ElementListAcpi {
 public:
  ElementListAcpi();
  ~ElementListAcpi();
  ElementListAcpi(const ElementListAcpi&) = delete;
  ElementListAcpi& operator=(const ElementListAcpi&) = delete;

  // The thirteen entry points, forwarding to the newest living instance.
  static AcpiApi Api();

  // Group `group` lists `records`. An id (a word element 0 of four bytes or
  // more) gets element 3 as its value (0 without one) unless it has one.
  void AddGroup(uint32_t group, const std::vector<Record>& records);
  void FailGroup(uint32_t group) { FailedGroups[group] = true; }
  // AcpiCallMethod fails from the nth fetch on (counted over all groups).
  void FailFetchFrom(uint64_t nth) { FetchFailsFrom = nth; }
  // AcpiGetItem fails from its nth call on; 0 never.
  void FailGetItemFrom(uint64_t nth) { GetItemFailsFrom = nth; }
  void FailSetItem(bool fail) { SetItemFails = fail; }
  // Shapes of a broken library. Group lists claim 0xFFFFFFFF entries
  // (AcpiNextArg still gives null after the last one).
  void OverstateGroupCounts(bool on) { OverstatedCounts = on; }
  // Group lists end at the end of their buffer and their last element claims
  // a successor: AcpiNextArg hands out the address just past the buffer.
  void RunGroupListsPastBuffer(bool on) { ListsPastBuffer = on; }
  // Records end at the end of their buffer (a one-element record's data then
  // sits in the buffer's last bytes).
  void EndRecordsAtBufferEnd(bool on) { RecordsAtBufferEnd = on; }
  // Values of the ratio item per selector position.
  void SetRatioPositions(uint32_t ratioId, std::vector<uint32_t> positions);

  void SetValue(uint32_t id, uint32_t value) { Values[id] = value; }
  uint32_t Value(uint32_t id) const;
  uint32_t RatioPosition(uint32_t position) const { return Positions.at(position); }
  const CallCounts& Calls() const { return Counts; }
  void ResetCalls() { Counts = CallCounts(); }

  // Entry-point bodies.
  uint32_t GetItem(uint32_t id, uint32_t* value);
  uint32_t SetItem(uint32_t id, uint32_t value, uint32_t mode);
  uint32_t GGrp(uint32_t group, void* buffer, uint32_t* size);
  uint32_t CallMethod(const void* entryData, void* buffer, uint32_t* size);
  uint32_t GetArgCount(const void* list);
  const void* FirstArg(const void* list);
  const void* NextArg(const void* element);
  uint32_t GetArgType(const void* element);
  const void* GetArgData(const void* element);

  // How many list copies the library holds (the oldest are dropped past a
  // bound, so that a long-lived instance stays small).
  size_t KnownLists() const { return Lists.size(); }

 private:
  struct ListCopy {
    std::vector<uint8_t> Bytes;
    uint64_t Serial = 0;
  };
  // Copies `size` bytes at `base` as the list there, replacing every copy it
  // overlaps (that memory holds this list now).
  const ListCopy& Remember(uintptr_t base, const uint8_t* bytes, size_t size);
  void Forget(uintptr_t begin, uintptr_t end);
  // The copy of the list starting at `list`, read from the program's memory
  // when it is not the one the library holds; null when no list is there.
  const ListCopy* ListAt(const void* list);
  // The copy holding [at, at + need) and that range's offset in it.
  const ListCopy* Holding(uintptr_t at, size_t need, size_t* offset) const;

  std::map<uintptr_t, ListCopy> Lists;                  // by the address of the list's first byte
  std::deque<std::pair<uintptr_t, uint64_t>> ListOrder;  // oldest first
  uint64_t NextSerial = 1;

  std::map<uint32_t, std::vector<uint8_t>> GroupLists;  // encoded group lists
  std::vector<std::vector<uint8_t>> Records;            // encoded records by key
  std::unordered_map<uint32_t, uint32_t> Values;
  std::map<uint32_t, bool> FailedGroups;
  uint64_t FetchFailsFrom = 0;
  uint64_t GetItemFailsFrom = 0;
  bool SetItemFails = false;
  bool OverstatedCounts = false;
  bool ListsPastBuffer = false;
  bool RecordsAtBufferEnd = false;
  uint32_t RatioId = 0;
  uint32_t Selector = 0;
  std::vector<uint32_t> Positions;
  CallCounts Counts;
  ElementListAcpi* Previous;
};

}  // namespace railmind::lean
