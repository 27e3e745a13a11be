// The journal's MESSAGE_ID of each of Railmind's events: one fixed 128-bit
// id per event id, the same on every machine and in every version, so a
// collector can select on it and the message catalog
// (packaging/linux/railmind.catalog) can explain it. The first 112 bits are
// Railmind's own; the last 16 are the event id.
#pragma once

#include <cstdint>
#include <string>

namespace railmind::platform {

inline constexpr char kJournalMessageIdBase[] = "8a72e4ca311d4b00a78331bb6aa2";  // 28 hex digits

// 32 lowercase hex digits, as the journal writes MESSAGE_ID.
inline std::string JournalMessageId(uint32_t eventId) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = kJournalMessageIdBase;
  for (int shift = 12; shift >= 0; shift -= 4) id += kHex[(eventId >> shift) & 0xF];
  return id;
}

}  // namespace railmind::platform
