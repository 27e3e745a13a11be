/*
 * Checks and decodes a profile file: a 12-byte header with signature, version and record count,
 * then 8-byte records of item id and value, with the numbers little-endian. ParseProfile checks
 * length, signature, version and exact size in that order and touches *contents only when they
 * pass; FormatProfile turns the result into text.
 */
#include "tools/ProfileReader.h"

#include <cinttypes>
#include <cstdio>

#include "firmware/FirmwareVocabulary.h"

namespace railmind::tools {
namespace {

constexpr size_t kHeaderSize = 12;
constexpr size_t kRecordSize = 8;

// The caller must ensure that four bytes exist at offset; nothing is checked here.
uint32_t ReadLittleEndian(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

bool ParseProfile(const std::vector<uint8_t>& bytes, ProfileContents* contents, std::string* error) {
  if (bytes.size() < kHeaderSize) {
    *error = "too short for a profile header (" + std::to_string(bytes.size()) + " bytes, need 12)";
    return false;
  }
  const std::string signature(bytes.begin(), bytes.begin() + 4);
  if (signature != "OVOC") {
    *error = "not a profile: the signature is not \"OVOC\"";
    return false;
  }
  const uint32_t version = ReadLittleEndian(bytes, 4);
  if (version != 1) {
    *error = "unsupported profile version " + std::to_string(version);
    return false;
  }
  const uint64_t count = ReadLittleEndian(bytes, 8);
  // Computed in 64 bits: a count of 0xFFFFFFFF gives 34359738372, where 32 bits would wrap to 4.
  const uint64_t expected = kHeaderSize + kRecordSize * count;
  if (bytes.size() != expected) {
    *error = "the header announces " + std::to_string(count) + " records (" + std::to_string(expected) +
             " bytes) but the file has " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  contents->Signature = signature;
  contents->Version = version;
  contents->Records.clear();
  // The size matched exactly, so the last step ends at bytes.size() and both reads stay inside.
  for (size_t offset = kHeaderSize; offset < bytes.size(); offset += kRecordSize) {
    contents->Records.push_back({ReadLittleEndian(bytes, offset), ReadLittleEndian(bytes, offset + 4)});
  }
  return true;
}

std::string FormatProfile(const ProfileContents& contents) {
  std::string out;
  char line[96];
  // A signature too long for the buffer is cut, not written past it.
  std::snprintf(line, sizeof line, "signature  %s\nversion    %" PRIu32 "\ncount      %zu\n",
                contents.Signature.c_str(), contents.Version, contents.Records.size());
  out += line;
  // Without records the column heading is left out too.
  if (contents.Records.empty()) return out;
  out += "id          item  value\n";
  for (const auto& record : contents.Records) {
    std::snprintf(line, sizeof line, "0x%08" PRIX32 "  %4" PRIu32 "  %" PRIu32 "\n", record.ItemId,
                  ItemNumber(record.ItemId), record.Value);
    out += line;
  }
  return out;
}

}  // namespace railmind::tools
