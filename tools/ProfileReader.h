// Reading a profile file back, for people and tests: the program itself
// only writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::tools {

struct ProfileContents {
  std::string Signature;
  uint32_t Version = 0;
  struct Record {
    uint32_t ItemId;
    uint32_t Value;
  };
  std::vector<Record> Records;
};

// Parses the bytes of a profile file. False with a reason in *error when
// they are not a well-formed profile: short header, wrong signature or
// version, or a size that does not match the record count.
bool ParseProfile(const std::vector<uint8_t>& bytes, ProfileContents* contents, std::string* error);

// The table the profile reader prints.
std::string FormatProfile(const ProfileContents& contents);

}  // namespace railmind::tools
