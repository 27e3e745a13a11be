/*
 * Builds the bug report as one UTF-8 text. The status file is read first, because its item list
 * later puts names to the bare ids in the profiles. The install folder found in the registry then
 * leads to the library, which is examined as plain bytes. A part that cannot be read becomes a
 * line in the report and does not stop the rest. User names are replaced in one pass over the
 * finished text, so the sections write paths and events as they find them.
 */
#include "tools/Report.h"

#include <algorithm>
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
#include "platform/TextCase.h"
#include "platform/UserAccount.h"
#include "profiles/Profilemanager.h"
#include "status/JsonWriter.h"
#include "status/StatusFile.h"
#include "status/StatusModel.h"
#include "tools/FileText.h"
#include "tools/JsonReader.h"
#include "tools/LibraryFile.h"
#include "tools/ProfileReader.h"
#include "tools/Utf8Text.h"

namespace railmind::tools {
namespace {

// The keys Railmind reads "AppSetup" from, in its order.
std::vector<std::wstring> InstallKeys() {
  // The order is part of the result: the lookup stops at the first key that opens, so a key moved
  // forward here can change the folder reported.
  std::vector<std::wstring> keys{std::wstring(kInstallKeyPrefix) + kProgramModuleName};
  keys.insert(keys.end(), std::begin(kOlderInstallKeys), std::end(kOlderInstallKeys));
  return keys;
}

// The refusal text in DescribeLibrary spells this limit out as 64 MiB, so the two have to change
// together.
constexpr uint64_t kMaxLibraryBytes = 64ull * 1024 * 1024;

std::string U8(const std::wstring& text) { return status::ToUtf8(text); }

// The install folder as Railmind looks it up; empty when none is found.
std::wstring LookUpInstallFolder(std::string* out) {
  // Only a key that cannot be opened passes the search on. With two keys that both open, the
  // second is not looked at, even when the first has no readable value or holds a relative path.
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
    // One character longer than the size given to the query and filled with zeros, so the text
    // still ends when a value fills the whole space without a terminator of its own. The size is
    // counted in bytes, the buffer in characters.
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
  // Nothing is written here, since the lookup has already put its "no install folder" or "not an
  // absolute path" line in the report.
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
    case FileRead::kNotRegular:
      *out += "  not a regular file, not read\n";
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
  // Printed before the result is looked at: when the reader got as far as the format and then
  // failed, the report shows both what it recognised and why it stopped.
  if (!facts.Format.empty()) *out += "  format " + facts.Format + ", machine " + facts.Machine + "\n";
  if (!read) {
    *out += "  not readable as a library: " + error + "\n";
    return;
  }
  for (const char* name : kAcpiEntryPointNames) {
    bool found = false;
    // The comparison is exact, including case, so an export that differs only in case or carries a
    // decoration is reported as MISSING.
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
  // Tells a start value of 0 apart from one the status file does not give.
  bool HasStartValue = false;
  int64_t StartValue = 0;
  std::string StartText;
};

// Works on whatever was parsed: a status file that was missing or not read leaves a null value,
// Find then returns null, and the list is empty. The profiles are still listed, with "-" in place
// of the names.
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
    // Value and text are taken together or not at all, because the text describes that one value
    // and means nothing without it.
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

// An unknown folder ends the whole section, while a missing or malformed profile costs only its
// own entry and the loop goes on to the next.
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
    // A file over 1 MiB has no line of its own and is reported as "cannot be read".
    const FileRead read = ReadSmallFile(path, 1024 * 1024, &bytes);
    if (read != FileRead::kRead) {
      *out += read == FileRead::kMissing      ? "  missing\n"
              : read == FileRead::kNotRegular ? "  not a regular file, not read\n"
                                              : "  cannot be read\n";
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
      // There is no early exit, so if two entries share an id the later name is shown. With a
      // start value of 3 and the text "On", a record holding 3 prints as "3 (On)" and one holding
      // 4 as plain "4".
      for (const KnownItem& item : known) {
        if (item.Id != record.ItemId) continue;
        itemName = item.Name;
        // Only for the value the text was worked out for.
        if (item.HasStartValue && item.StartValue == static_cast<int64_t>(record.Value)) text = " (" + item.StartText + ")";
      }
      char id[16];
      // Two characters of prefix, eight digits and the terminator take 11 of the 16 bytes.
      std::snprintf(id, sizeof(id), "0x%08X", record.ItemId);
      *out += std::string("  ") + id + "  " + itemName + "  " + std::to_string(record.Value) + text + "\n";
    }
  }
}

// A character that can stand inside a user's name; any other is a boundary.
// A '.' counts as one, so "jo.ann" is not "ann", but a name may end in a
// ".suffix" (a profile folder "ann.CONTOSO" or "ann.000").
bool InName(char32_t c) {
  // Everything outside ASCII counts as part of a name, so "ann" is not found at the front of
  // "anné".
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '$' || c == '.' || c >= 0x80;
}

void AppendWide(char32_t c, std::wstring* out) {
  // Where wchar_t has 16 bits, a character above 0xFFFF becomes a surrogate pair, the form the
  // names to compare with have there. U+1F600 leaves 0xF600 after the subtraction, which splits
  // into 0x3D and 0x200 and gives D83D DE00.
  if (sizeof(wchar_t) == 2 && c >= 0x10000) {
    out->push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
    out->push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    out->push_back(static_cast<wchar_t>(c));
  }
}

// The end of `name` when the text at `at` spells it (in any case) and a
// boundary, a '.' or the text's end follows; 0 when not.
size_t NameEnd(const std::string& text, size_t at, const std::wstring& name) {
  std::wstring spelled;
  size_t end = at;
  // Counts wchar_t units and not bytes, since the text is UTF-8 and the name is wide: a letter may
  // take two bytes in the one and a single unit in the other.
  while (spelled.size() < name.size()) {
    char32_t c = 0;
    if (!DecodeUtf8(text, &end, &c)) return 0;
    AppendWide(c, &spelled);
  }
  // Returning 0 for "no match" is unambiguous only for a name that is not empty: a real match has
  // then used at least one byte, so its end is above 0.
  if (!platform::SameTextIgnoringCase(spelled, name)) return 0;
  size_t next = end;
  char32_t c = 0;
  // For the name "ann" this refuses "anna" but accepts "ann\", "ann.000" and "ann" at the end of
  // the text. The character is only looked at; the end returned stays before it.
  if (next < text.size() && DecodeUtf8(text, &next, &c) && InName(c) && c != '.') return 0;
  return end;
}

// The last component of a folder path.
std::wstring LastComponent(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  // Trailing separators are already gone, so "C:\Users\ann\" gives "ann" and not an empty text. A
  // path of separators alone gives an empty one.
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The account name and the profile folder's name can differ, for instance after an account was
// renamed, and a path may also be written in its short form, so all three are collected. A lookup
// that fails only leaves its name out.
std::vector<std::wstring> NamesToHide() {
  std::vector<std::wstring> names;
  // Drops empty names, and names that differ from a known one only in case, which the search
  // ignores anyway.
  const auto add = [&names](const std::wstring& name) {
    if (name.empty()) return;
    for (const std::wstring& known : names)
      if (platform::SameTextIgnoringCase(known, name)) return;
    names.push_back(name);
  };
  platform::ErrorOr<std::wstring> user = platform::CurrentUserName();
  if (user.ok()) add(*user);
  platform::ErrorOr<std::wstring> profile =
      platform::Service<platform::SpecialFolders>::Get().GetPathW(platform::kCsidlProfile);
  if (profile.ok()) {
    add(LastComponent(*profile));
    platform::ErrorOr<std::wstring> shortForm = platform::ShortPathName(*profile);
    if (shortForm.ok()) add(LastComponent(*shortForm));
  }
  return names;
}

// Copies the text character by character and tries the names only where a name can begin. With the
// name "ann", "C:\Users\Ann\joann" becomes "C:\Users\<user>\joann": the second "ann" follows an
// "o", which is no boundary.
std::string HideUserNames(const std::string& text, std::vector<std::wstring> names) {
  // The longest first: a profile folder "ann.CONTOSO" before the name "ann".
  std::stable_sort(names.begin(), names.end(),
                   [](const std::wstring& a, const std::wstring& b) { return a.size() > b.size(); });
  // An empty name would match without using up a character and could put "<user>" between a comma
  // and the space after it.
  names.erase(std::remove(names.begin(), names.end(), std::wstring()), names.end());
  std::string out;
  out.reserve(text.size());
  // The start of the text counts as a boundary, so a name in the very first place is found too.
  bool afterBoundary = true;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = 0;
    if (afterBoundary) {
      for (const std::wstring& name : names) {
        end = NameEnd(text, i, name);
        if (end != 0) break;
      }
    }
    if (end != 0) {
      out += "<user>";
      i = end;
      afterBoundary = false;  // a ".suffix" stays as it is
      continue;
    }
    size_t next = i;
    char32_t c = 0;
    if (!DecodeUtf8(text, &next, &c)) {
      // Stepping over exactly one byte keeps the loop moving through damaged text, and a name
      // right after that byte is still tried.
      next = i + 1;  // a byte that is not UTF-8 is a boundary
      c = 0;
    }
    afterBoundary = !InName(c);
    // The original bytes are copied, not the decoded character, so everything outside the replaced
    // names stays byte for byte the same, damaged parts included.
    out.append(text, i, next - i);
    i = next;
  }
  return out;
}

// The hiding of names has to stay the last step: a line added to the text after it would show
// them.
std::string MakeReport() {
  // The status file: its content as it is, and the item names for the profiles.
  platform::ErrorOr<std::wstring> statusPath = status::StatusFilePath(false);
  std::string statusText;
  JsonValue statusJson;
  std::string statusNote;
  if (!statusPath.ok()) {
    statusNote = "no user folder (error " + std::to_string(statusPath.status().code()) + ")";
  } else {
    // The limit is twice the size named as the largest status file; a file beyond it gets the note
    // "cannot be read" below.
    const FileRead read = ReadSmallFile(*statusPath, 2 * status::kStatusFileMaxBytes, &statusText);
    std::string error;
    if (read == FileRead::kMissing) {
      statusNote = "missing";
    } else if (read == FileRead::kNotRegular) {
      statusNote = "not a regular file, not read";
    } else if (read != FileRead::kRead) {
      statusNote = "cannot be read";
    } else if (!ParseJson(statusText, &statusJson, &error)) {
      // The text stays in statusText after a failed parse, so the report can still quote the
      // damaged file in full.
      statusNote = "not valid (" + error + "); its content follows";
    }
  }
  std::string out = "Railmind bug report\n";
  // Null when the status file gave no object or has no such member; the program's version is then
  // unknown, while the tool's own version below is built in.
  const JsonValue* version = statusJson.Find("version");
  out += "Railmind version: " + (version != nullptr ? version->text : std::string("unknown (no status file)")) + "\n";
  out += "railmind-ctl version: " RAILMIND_VERSION "\n";
  platform::ErrorOr<std::wstring> os = platform::OsVersionText();
  out += "Operating system: " + (os.ok() ? U8(*os) : "unknown (error " + std::to_string(os.status().code()) + ")") + "\n\n";

  const std::wstring folder = LookUpInstallFolder(&out);
  DescribeLibrary(folder, &out);

  DescribeProfiles(KnownItems(statusJson), &out);

  out += "\nStatus file " + (statusPath.ok() ? U8(*statusPath) : std::string()) + ":";
  // An empty note means that the file was read and parsed, and its content follows without a
  // remark.
  out += statusNote.empty() ? "\n" : " " + statusNote + "\n";
  out += statusText;
  // Closes an unfinished last line, so that the blank line and the heading of the events come out
  // the same for every file.
  if (!statusText.empty() && statusText.back() != '\n') out += "\n";

  out += "\nThe last 20 Railmind events, newest first:\n";
  platform::ErrorOr<std::vector<platform::LoggedEvent>> events =
      platform::Service<platform::EventLog>::Get().ReadRecent(20);
  // Asked before the general failure, because this status is a failure as well and would otherwise
  // be shown as an unreadable log, without the command that prints the events.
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
        // Keeps an event on one line, so text inside an insert cannot pass for a further event.
        // Working on bytes is enough, as CR and LF are never part of a longer UTF-8 sequence; a CR
        // LF pair becomes two spaces.
        for (char& c : text)
          if (c == '\r' || c == '\n') c = ' ';
        out += " | " + text;
      }
      out += "\n";
    }
  }
  return HideUserNames(out, NamesToHide());
}

}  // namespace railmind::tools
