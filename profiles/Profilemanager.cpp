#include "profiles/Profilemanager.h"

#include "platform/DebugOutput.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "platform/SpecialFolders.h"
#include "platform/WholeFile.h"
#include "settings/CPURatioManager.h"
#include "settings/Poweritemmanager_common.h"

namespace railmind {
namespace {

// Stores `value` as four little-endian bytes at `at`.
void PutU32(uint8_t* at, uint32_t value) {
  // Shifting makes the byte order independent of the host: 0x01020304 is stored as 4, 3, 2, 1.
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The buffer gets its final size first and `at` then walks through it, so the size formula and the
// steps of `at` must agree. Two records give 12 + 8 * 2 = 28 bytes; no records give the header
// alone.
std::vector<uint8_t> EncodeProfile(const std::vector<ProfileRecord>& records) {
  std::vector<uint8_t> bytes(kProfileHeaderSize + kProfileRecordSize * records.size());
  uint8_t* at = bytes.data();
  for (char c : kProfileSignature) *at++ = static_cast<uint8_t>(c);
  // `at` is at offset 4 here, so the version takes bytes 4 to 7 and the count 8 to 11. The step of
  // 8 below then lands on offset 12, the header size.
  PutU32(at, kProfileVersion);
  PutU32(at + 4, static_cast<uint32_t>(records.size()));
  at += 8;
  for (const ProfileRecord& record : records) {
    PutU32(at, record.ItemId);
    PutU32(at + 4, record.Value);
    at += kProfileRecordSize;
  }
  return bytes;
}

std::vector<ProfileRecord> PowerProfileRecords(const std::vector<ItemRead>& reads) {
  std::vector<ProfileRecord> records;
  records.reserve(reads.size());
  // An entry that could not be read keeps its place, with 0.
  for (const ItemRead& read : reads) records.push_back({read.Id, read.Read ? read.Value : 0});
  return records;
}

std::vector<ProfileRecord> RatioProfileRecords(const CPURatioManager& manager) {
  std::vector<ProfileRecord> records;
  const uint32_t count = manager.GetCount();
  records.reserve(count);
  // ReadRatio selects the position and asks the firmware, so this stores live values, with 0 for a
  // failed read. Every record has the same id, which leaves the record's place as the only mark of
  // its position.
  for (uint32_t i = 0; i < count; ++i) records.push_back({manager.GetRatioItemId(), manager.ReadRatio(i)});
  return records;
}

std::string GetSpecialFolderA(int csidl) {
  platform::ErrorOr<std::string> path = platform::Service<platform::SpecialFolders>::Get().GetPathA(csidl);
  if (!path.ok()) return std::string();
  return *path + platform::kPathSeparatorA;
}

std::wstring GetSpecialFolderW(int csidl) {
  platform::ErrorOr<std::wstring> path = platform::Service<platform::SpecialFolders>::Get().GetPathW(csidl);
  if (!path.ok()) return std::wstring();
  return *path + platform::kPathSeparatorW;
}

// The parent is created before the subfolder that lies in it.
std::wstring CreateProfileFolder(const wchar_t* subfolder) {
  platform::FileSystem& files = platform::Service<platform::FileSystem>::Get();
  std::wstring folder = GetSpecialFolderW(platform::kCsidlCommonAppData) + kProfileFolderName;
  folder += platform::kPathSeparatorW;
  files.CreateDirectoryW(folder.c_str()).IgnoreError();
  if (subfolder == nullptr) return folder;
  folder += subfolder;
  folder += platform::kPathSeparatorW;
  files.CreateDirectoryW(folder.c_str()).IgnoreError();
  return folder;
}

ProfileManager* ProfileManager::Instance() {
  // Made on first use and never destroyed: the writers may run until exit.
  static ProfileManager* instance = new ProfileManager();
  return instance;
}

bool ProfileManager::SaveProfile(const wchar_t* name, const std::vector<ItemRead>& reads) {
  if (name == nullptr) return false;
  return Save(name, [&reads] { return PowerProfileRecords(reads); });
}

bool ProfileManager::SaveRatioProfile(const wchar_t* name, const CPURatioManager* manager) {
  if (name == nullptr || manager == nullptr) return false;
  return Save(name, [manager] { return RatioProfileRecords(*manager); });
}

bool ProfileManager::Save(const wchar_t* name, const std::function<std::vector<ProfileRecord>()>& gatherRecords) {
  const std::wstring path = CreateProfileFolder() + name + kProfileExtension;
  // Shared by every account on purpose: any user's instance replaces it.
  const platform::Status status = platform::ReplaceWholeFile(
      path.c_str(), platform::FileAccess::kShared, [&gatherRecords](platform::ReplacementFile& file) {
        // Gathered only once the file can be written: the ratio records read the firmware.
        const std::vector<uint8_t> bytes = EncodeProfile(gatherRecords());
        return file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
      });
  if (status == platform::kSuccess) return true;
  // Nobody else learns of it: a folder that is no real folder (a link put in
  // its place), a full disk, no access.
  const std::wstring trace = L"Profile " + path + L": not written (error " + std::to_wstring(status.code()) + L")";
  platform::Service<platform::DebugOutput>::Get().WriteW(trace.c_str());
  return false;
}

}  // namespace railmind
