#include "tools/Report.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "firmware/AcpiApi.h"
#include "firmware/InstallDir.h"
#include "host/InstallDirLookup.h"
#include "platform/EventLog.h"
#include "platform/LibraryLoader.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemInfo.h"
#include "profiles/Profilemanager.h"
#include "status/JsonWriter.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "tools/FileText.h"
#include "tools/JsonReader.h"
#include "tools/LibraryFile.h"
#include "tools/ProfileReader.h"

namespace railmind::tools {
namespace {

// The keys Railmind reads "AppSetup" from, in its order.
std::vector<std::wstring> InstallKeys() {
  std::vector<std::wstring> keys{std::wstring(kInstallKeyPrefix) + kProgramModuleName};
  keys.insert(keys.end(), std::begin(kOlderInstallKeys), std::end(kOlderInstallKeys));
  return keys;
}

constexpr uint64_t kMaxLibraryBytes = 64ull * 1024 * 1024;

std::string U8(const std::wstring& text) { return status::ToUtf8(text); }

// The install folder as Railmind looks it up; empty when none is found.
std::wstring LookUpInstallFolder(std::string* out) {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const std::string value = U8(kAppSetupValue);
  *out += "Install folder lookup (HKLM, value " + value + "; a later key only when an earlier one cannot be opened):\n";
  for (const std::wstring& keyName : InstallKeys()) {
    *out += "  HKLM\\" + U8(keyName) + ": ";
    platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(keyName.c_str());
    if (!opened.ok()) {
      *out += "cannot be opened (error " + std::to_string(opened.status().code()) + ")\n";
      continue;
    }
    platform::ScopedRegistryKey key(*opened);
    std::vector<wchar_t> buffer(kInstallDirChars + 1, L'\0');
    uint32_t size = kInstallDirChars * sizeof(wchar_t);
    const platform::Status read = registry.QueryValue(key.get(), kAppSetupValue, buffer.data(), &size);
    if (read != platform::kSuccess) {
      *out += "opened; " + value + " cannot be read (error " + std::to_string(read.code()) + ")\n";
      *out += "  Result: no install folder\n";
      return std::wstring();
    }
    const std::wstring folder(buffer.data());
    *out += "opened; " + value + " = \"" + U8(folder) + "\"\n";
    *out += std::string("  Result: ") + (platform::IsAbsolutePath(folder) ? "this folder\n" : "not an absolute path, not used\n");
    return platform::IsAbsolutePath(folder) ? folder : std::wstring();
  }
  *out += "  Result: no install folder\n";
  return std::wstring();
}

void DescribeLibrary(const std::wstring& folder, std::string* out) {
  if (folder.empty()) return;
  const std::wstring path = folder + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi");
  *out += "\nLibrary " + U8(path) + " (read as a file, never loaded):\n";
  std::string bytes;
  switch (ReadSmallFile(path, kMaxLibraryBytes, &bytes)) {
    case FileRead::kMissing:
      *out += "  missing\n";
      return;
    case FileRead::kTooLarge:
      *out += "  larger than 64 MiB, not read\n";
      return;
    case FileRead::kFailed:
      *out += "  cannot be read\n";
      return;
    case FileRead::kRead:
      break;
  }
  *out += "  size " + std::to_string(bytes.size()) + " bytes\n";
  LibraryFacts facts;
  std::string error;
  const bool read = ReadLibraryFacts(bytes, &facts, &error);
  if (!facts.Format.empty()) *out += "  format " + facts.Format + ", machine " + facts.Machine + "\n";
  if (!read) {
    *out += "  not readable as a library: " + error + "\n";
    return;
  }
  for (const char* name : kAcpiEntryPointNames) {
    bool found = false;
    for (const std::string& exported : facts.Exports) found = found || exported == name;
    *out += std::string("  ") + name + ": " + (found ? "exported" : "MISSING") + "\n";
  }
}

// A carried item as the status file lists it: its name and the value read
// at start with the board's text for it, which is what the default profile
// holds (the report works out no text itself: that needs the library).
struct KnownItem {
  uint32_t Id = 0;
  std::string Name;
  bool HasStartValue = false;
  int64_t StartValue = 0;
  std::string StartText;
};

std::vector<KnownItem> KnownItems(const JsonValue& status) {
  std::vector<KnownItem> known;
  const JsonValue* power = status.Find("powerItems");
  const JsonValue* items = power != nullptr ? power->Find("items") : nullptr;
  if (items == nullptr || items->kind != JsonValue::Kind::kArray) return known;
  for (const JsonValue& item : items->items) {
    const JsonValue* id = item.Find("id");
    const JsonValue* name = item.Find("name");
    if (id == nullptr || name == nullptr || id->kind != JsonValue::Kind::kInteger) continue;
    KnownItem entry;
    entry.Id = static_cast<uint32_t>(id->integer);
    entry.Name = name->text;
    const JsonValue* value = item.Find("startValue");
    const JsonValue* text = item.Find("startValueText");
    if (value != nullptr && value->kind == JsonValue::Kind::kInteger && text != nullptr &&
        text->kind == JsonValue::Kind::kText) {
      entry.HasStartValue = true;
      entry.StartValue = value->integer;
      entry.StartText = text->text;
    }
    known.push_back(std::move(entry));
  }
  return known;
}

void DescribeProfiles(const std::vector<KnownItem>& known, std::string* out) {
  platform::ErrorOr<std::wstring> common =
      platform::Service<platform::SpecialFolders>::Get().GetPathW(platform::kCsidlCommonAppData);
  if (!common.ok()) {
    *out += "\nProfiles: the common application-data folder is unknown (error " +
            std::to_string(common.status().code()) + ")\n";
    return;
  }
  const std::wstring folder = *common + platform::kPathSeparatorW + kProfileFolderName + platform::kPathSeparatorW;
  for (const std::wstring& name : {DefaultProfileName(), DefaultRatioProfileName()}) {
    const std::wstring path = folder + name + kProfileExtension;
    *out += "\nProfile " + U8(path) + ":\n";
    std::string bytes;
    const FileRead read = ReadSmallFile(path, 1024 * 1024, &bytes);
    if (read != FileRead::kRead) {
      *out += read == FileRead::kMissing ? "  missing\n" : "  cannot be read\n";
      continue;
    }
    ProfileContents contents;
    std::string error;
    if (!ParseProfile(std::vector<uint8_t>(bytes.begin(), bytes.end()), &contents, &error)) {
      *out += "  not a valid profile: " + error + "\n";
      continue;
    }
    *out += "  " + std::to_string(contents.Records.size()) + " records (id, name, value)\n";
    for (const ProfileContents::Record& record : contents.Records) {
      std::string itemName = "-";
      std::string text;
      for (const KnownItem& item : known) {
        if (item.Id != record.ItemId) continue;
        itemName = item.Name;
        // Only for the value the text was worked out for.
        if (item.HasStartValue && item.StartValue == static_cast<int64_t>(record.Value)) text = " (" + item.StartText + ")";
      }
      char id[16];
      std::snprintf(id, sizeof(id), "0x%08X", record.ItemId);
      *out += std::string("  ") + id + "  " + itemName + "  " + std::to_string(record.Value) + text + "\n";
    }
  }
}

std::string UserName() {
  for (const char* variable : {"USERNAME", "USER", "LOGNAME"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return std::string();
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool SameLetters(const std::string& text, size_t at, const std::string& word) {
  for (size_t i = 0; i < word.size(); ++i) {
    char a = text[at + i];
    char b = word[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

std::string HideUserName(const std::string& text, const std::string& userName) {
  if (userName.empty()) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = i + userName.size();
    if (IsSeparator(text[i]) && end < text.size() && SameLetters(text, i + 1, userName) &&
        (end + 1 == text.size() || std::strchr("/\\\"\n :", text[end + 1]) != nullptr)) {
      out += text[i];
      out += "<user>";
      i = end + 1;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::string MakeReport() {
  // The status file: its content as it is, and the item names for the profiles.
  platform::ErrorOr<std::wstring> statusPath = status::StatusFilePath(false);
  std::string statusText;
  JsonValue statusJson;
  std::string statusNote;
  if (!statusPath.ok()) {
    statusNote = "no user folder (error " + std::to_string(statusPath.status().code()) + ")";
  } else {
    const FileRead read = ReadSmallFile(*statusPath, 2 * status::kStatusFileMaxBytes, &statusText);
    std::string error;
    if (read == FileRead::kMissing) {
      statusNote = "missing";
    } else if (read != FileRead::kRead) {
      statusNote = "cannot be read";
    } else if (!ParseJson(statusText, &statusJson, &error)) {
      statusNote = "not valid (" + error + "); its content follows";
    }
  }
  std::string out = "Railmind bug report\n";
  const JsonValue* version = statusJson.Find("version");
  out += "Railmind version: " + (version != nullptr ? version->text : std::string("unknown (no status file)")) + "\n";
  out += "railmind-ctl version: " RAILMIND_VERSION "\n";
  platform::ErrorOr<std::wstring> os = platform::OsVersionText();
  out += "Operating system: " + (os.ok() ? U8(*os) : "unknown (error " + std::to_string(os.status().code()) + ")") + "\n\n";

  const std::wstring folder = LookUpInstallFolder(&out);
  DescribeLibrary(folder, &out);

  DescribeProfiles(KnownItems(statusJson), &out);

  out += "\nStatus file " + (statusPath.ok() ? U8(*statusPath) : std::string()) + ":";
  out += statusNote.empty() ? "\n" : " " + statusNote + "\n";
  out += statusText;
  if (!statusText.empty() && statusText.back() != '\n') out += "\n";

  out += "\nThe last 20 Railmind events, newest first:\n";
  platform::ErrorOr<std::vector<platform::LoggedEvent>> events =
      platform::Service<platform::EventLog>::Get().ReadRecent(20);
  if (events.status() == platform::kErrorNotSupported) {
    out += "  kept by the journal: journalctl --user -u railmind -g '^event '\n";
  } else if (!events.ok()) {
    out += "  the event log cannot be read (error " + std::to_string(events.status().code()) + ")\n";
  } else if (events->empty()) {
    out += "  none\n";
  } else {
    for (const platform::LoggedEvent& event : *events) {
      const char* type = event.Type == platform::EventType::kError     ? "error"
                         : event.Type == platform::EventType::kWarning ? "warning"
                                                                        : "information";
      out += "  " + U8(status::FormatUtcTime(event.Time)) + "  event " + std::to_string(event.Id) + " (" + type + ")";
      for (const std::wstring& insert : event.Inserts) {
        std::string text = U8(insert);
        for (char& c : text)
          if (c == '\r' || c == '\n') c = ' ';
        out += " | " + text;
      }
      out += "\n";
    }
  }
  return HideUserName(out, UserName());
}

}  // namespace railmind::tools
