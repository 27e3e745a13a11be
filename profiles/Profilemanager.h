// The default profile files: where they live and their byte layout.
//
// A profile file is "OVOC", the format version 1 and the record count N (each
// a little-endian u32 after the signature), then N 8-byte records of item id
// and value, both little-endian u32. Nothing else: the file is 12 + 8 * N bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "settings/Snapshot.h"

namespace railmind {

class CPURatioManager;

inline constexpr char kProfileSignature[4] = {'O', 'V', 'O', 'C'};
inline constexpr uint32_t kProfileVersion = 1;
inline constexpr uint32_t kProfileHeaderSize = 12;
inline constexpr uint32_t kProfileRecordSize = 8;
inline constexpr const wchar_t* kProfileFolderName = L"ORVEL Voltwise Profiles";
inline constexpr const wchar_t* kProfileExtension = L".oc";
// The folder of the default profiles, inside the profile folder.
inline constexpr const wchar_t* kDefaultProfileFolder = L"Default";

struct ProfileRecord {
  uint32_t ItemId;
  uint32_t Value;
};

// The whole content of a profile file holding `records`.
std::vector<uint8_t> EncodeProfile(const std::vector<ProfileRecord>& records);

// The records of each profile kind, in file order: the power entries as the
// start read them, the ratio positions read live.
std::vector<ProfileRecord> PowerProfileRecords(const std::vector<ItemRead>& reads);
std::vector<ProfileRecord> RatioProfileRecords(const CPURatioManager& manager);

// A shell special folder followed by the path separator; empty when the
// look-up fails.
std::string GetSpecialFolderA(int csidl);
std::wstring GetSpecialFolderW(int csidl);

// Creates the machine-wide profile folder "<common application data>\ORVEL
// Voltwise Profiles\" when missing, and `subfolder` in it when given, and
// returns the deepest of them, ending in the path separator. Normally they
// are there already; a folder that cannot be made is left to show when a
// profile is written into it.
std::wstring CreateProfileFolder(const wchar_t* subfolder = nullptr);

// "Default\Default" and "Default\RatioDefault" with this platform's separator.
inline std::wstring DefaultProfileName() {
  return std::wstring(kDefaultProfileFolder) + platform::kPathSeparatorW + L"Default";
}
inline std::wstring DefaultRatioProfileName() {
  return std::wstring(kDefaultProfileFolder) + platform::kPathSeparatorW + L"RatioDefault";
}

class ProfileManager {
 public:
  // The single instance, made on first use and kept for the process.
  static ProfileManager* Instance();

  // Write the profile `name` (relative to the profile folder, ".oc" appended).
  // The file is replaced as a whole or not at all; its folder is not created.
  // True only when every byte was written and the new file is in place.
  bool SaveProfile(const wchar_t* name, const std::vector<ItemRead>& reads);
  bool SaveRatioProfile(const wchar_t* name, const CPURatioManager* manager);

 private:
  ProfileManager() = default;
  bool Save(const wchar_t* name, const std::function<std::vector<ProfileRecord>()>& gatherRecords);
};

}  // namespace railmind
