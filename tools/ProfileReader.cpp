/*
 * Turns the bytes of a profile into records, and the records into a printable table. The reads
 * themselves check no bounds, so the order matters: the header must be long enough before its
 * words are read, and the count must match the file's size before the records are walked. The
 * caller's contents are written only after the last check, so a refused file leaves them as they
 * were.
 */
#include "tools/ProfileReader.h"

#include <cinttypes>
#include <cstdio>

#include "firmware/FirmwareVocabulary.h"
#include "profiles/Profilemanager.h"

namespace railmind::tools {
namespace {

// The header's words after the signature.
constexpr size_t kVersionOffset = sizeof(kProfileSignature);
constexpr size_t kCountOffset = kVersionOffset + 4;

// The caller must make sure that offset + 3 is inside `bytes`. The bytes 01 02 00 00 give 0x201,
// 513, on a machine of either byte order.
uint32_t ReadLittleEndian(const std::vector<uint8_t>& bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

}  // namespace

bool ParseProfile(const std::vector<uint8_t>& bytes, ProfileContents* contents, std::string* error) {
  if (bytes.size() < kProfileHeaderSize) {
    *error = "too short for a profile header (" + std::to_string(bytes.size()) + " bytes, need " +
             std::to_string(kProfileHeaderSize) + ")";
    return false;
  }
  const std::string expectedSignature(kProfileSignature, sizeof(kProfileSignature));
  const std::string signature(bytes.begin(), bytes.begin() + sizeof(kProfileSignature));
  if (signature != expectedSignature) {
    *error = "not a profile: the signature is not \"" + expectedSignature + "\"";
    return false;
  }
  const uint32_t version = ReadLittleEndian(bytes, kVersionOffset);
  if (version != kProfileVersion) {
    *error = "unsupported profile version " + std::to_string(version);
    return false;
  }
  const uint64_t count = ReadLittleEndian(bytes, kCountOffset);
  // Worked out in 64 bits, because a 32-bit product could wrap for a huge count and then match a
  // short file. A count of 0 expects the header alone.
  const uint64_t expected = kProfileHeaderSize + uint64_t{kProfileRecordSize} * count;
  if (bytes.size() != expected) {
    *error = "the header announces " + std::to_string(count) + " records (" + std::to_string(expected) +
             " bytes) but the file has " + std::to_string(bytes.size()) + " bytes";
    return false;
  }
  contents->Signature = signature;
  contents->Version = version;
  contents->Records.clear();
  // The exact size match above lets this loop end on a record boundary without checking for a
  // partial record.
  for (size_t offset = kProfileHeaderSize; offset < bytes.size(); offset += kProfileRecordSize) {
    contents->Records.push_back({ReadLittleEndian(bytes, offset), ReadLittleEndian(bytes, offset + 4)});
  }
  return true;
}

std::string FormatProfile(const ProfileContents& contents) {
  std::string out;
  // A row needs at most 35 characters, so it fits; a very long signature would be cut by snprintf.
  char line[96];
  std::snprintf(line, sizeof line, "signature  %s\nversion    %" PRIu32 "\ncount      %zu\n",
                contents.Signature.c_str(), contents.Version, contents.Records.size());
  out += line;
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
