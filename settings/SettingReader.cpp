/*
 * Settles a setting from up to two registry keys and remembers the result. ReadSetting has
 * ReadFrom try the policy key and, only on kAbsent, the settings key; a number that could be read
 * goes through Check. Failures are traced where they are found, so callers just see 0. The results
 * gather in one static list without a lock, which is why the calls must stay on one thread.
 */
#include "settings/SettingReader.h"

#include <cwchar>
#include <string>

#include "platform/DebugOutput.h"
#include "platform/Registry.h"

namespace railmind {
namespace {

void Trace(const std::wstring& text) { platform::Service<platform::DebugOutput>::Get().WriteW(text.c_str()); }

// What one key says of one value.
enum class Found { kAbsent, kValid, kInvalid };

// "Settle: SettleSeconds" or "Settle: the policy SettleSeconds".
std::wstring Subject(const SettingDefinition& setting, bool policy) {
  return std::wstring(setting.TracePrefix) + L": " + (policy ? L"the policy " : L"") + setting.Name;
}

std::wstring Off(const SettingDefinition& setting) { return std::wstring(L", ") + setting.OffText; }

// 0 passes before kind and range are looked at, so it turns a number setting off without a trace
// although its Min is 1. With a range of 1 to 300, 300 is valid, while 301 is traced and becomes
// kInvalid.
Found Check(const SettingDefinition& setting, bool policy, uint32_t value) {
  if (value == 0) return Found::kValid;
  if (setting.Kind == SettingKind::kOnOff) {
    if (value == 1) return Found::kValid;
    Trace(Subject(setting, policy) + L" " + std::to_wstring(value) + L" is neither 0 nor 1" + Off(setting));
    return Found::kInvalid;
  }
  if (value >= setting.Min && value <= setting.Max) return Found::kValid;
  Trace(Subject(setting, policy) + L" " + std::to_wstring(value) + L" is outside " + std::to_wstring(setting.Min) +
        L" to " + std::to_wstring(setting.Max) + Off(setting));
  return Found::kInvalid;
}

Found ReadFrom(const wchar_t* keyName, bool policy, const SettingDefinition& setting, uint32_t* value) {
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(keyName);
  // No key is the usual case: nothing was set there.
  if (!opened.ok()) {
    if (opened.status() == platform::kErrorFileNotFound) return Found::kAbsent;
    // Whether the key holds the value cannot be told: what it may hold decides.
    Trace(std::wstring(setting.TracePrefix) + (policy ? L": the policy key" : L": the key") +
          L" cannot be read (error " + std::to_wstring(opened.status().code()) + L")" + Off(setting));
    // Not kAbsent, which would send ReadSetting on to the next key: a policy key that cannot be
    // read turns the setting off even where the settings key holds a valid value.
    return Found::kInvalid;
  }
  const platform::ScopedRegistryKey key(*opened);
  const platform::Status status = registry.QueryDword(key.get(), setting.Name, value);
  // Only a missing value lets the next key or the default decide, so it is sorted out before the
  // other failures.
  if (status == platform::kErrorFileNotFound) return Found::kAbsent;
  if (status == platform::kErrorInvalidDatatype) {
    Trace(Subject(setting, policy) + L" is not a REG_DWORD" + Off(setting));
    return Found::kInvalid;
  }
  if (!status.ok()) {
    Trace(Subject(setting, policy) + L" cannot be read (error " + std::to_wstring(status.code()) + L")" +
          Off(setting));
    return Found::kInvalid;
  }
  return Check(setting, policy, *value);
}

std::vector<SettingValue>& AsRead() {
  static std::vector<SettingValue> read;
  return read;
}

// Compares addresses, not names: a copy of a table row gets kSettingCount, as a foreign row does.
size_t TableIndex(const SettingDefinition* setting) {
  for (size_t i = 0; i < kSettingCount; ++i) {
    if (&kSettings[i] == setting) return i;
  }
  return kSettingCount;
}

void Note(const SettingValue& value) {
  std::vector<SettingValue>& read = AsRead();
  for (SettingValue& known : read) {
    if (known.Definition == value.Definition) {
      // A setting read again replaces its entry in place, which keeps one entry per definition.
      known = value;
      return;
    }
  }
  // Kept in the table's order; a row from elsewhere (a test's) goes last.
  auto at = read.begin();
  while (at != read.end() && TableIndex(at->Definition) <= TableIndex(value.Definition)) ++at;
  // With rows 0 and 2 noted, row 1 passes the first, stops at the second and lands between them.
  read.insert(at, value);
}

}  // namespace

SettingValue ReadSetting(const SettingDefinition& setting) {
  SettingValue result;
  // The list keeps this pointer after the call, so the definition must outlive it, as the static
  // rows of kSettings do.
  result.Definition = &setting;
  uint32_t value = 0;
  Found found = ReadFrom(kPolicyKey, true, setting, &value);
  if (found != Found::kAbsent) {
    result.Source = SettingSource::kPolicy;
  } else {
    found = ReadFrom(kSettingsKey, false, setting, &value);
    result.Source = found != Found::kAbsent ? SettingSource::kSetting : SettingSource::kDefault;
  }
  switch (found) {
    case Found::kValid:
      result.Value = value;
      break;
    case Found::kInvalid:
      // The local value may still hold the rejected number, such as 301, so it is not passed on;
      // Source still names the key that held it.
      result.Value = 0;
      break;
    case Found::kAbsent:
      // The default is taken as it stands and does not go through Check.
      result.Value = setting.Default;
      break;
  }
  try {
    Note(result);
  } catch (...) {  // no memory: the status file leaves this setting out
  }
  return result;
}

bool ReadOnOffSetting(const wchar_t* name, const wchar_t* onText) {
  const SettingDefinition* setting = FindSetting(name);
  if (setting == nullptr) return false;
  const SettingValue read = ReadSetting(*setting);
  if (read.Value == 0) return false;
  Trace(std::wstring(onText) + (read.Source == SettingSource::kPolicy ? L" (set by policy)" : L""));
  return true;
}

const SettingDefinition* FindSetting(const wchar_t* name) {
  for (const SettingDefinition& setting : kSettings) {
    if (std::wcscmp(setting.Name, name) == 0) return &setting;
  }
  return nullptr;
}

const wchar_t* SourceName(SettingSource source) {
  switch (source) {
    case SettingSource::kPolicy:
      return L"policy";
    case SettingSource::kSetting:
      return L"setting";
    case SettingSource::kDefault:
      break;
  }
  return L"default";
}

std::vector<SettingValue> SettingsAsRead() { return AsRead(); }

void ForgetSettingsForTesting() { AsRead().clear(); }

}  // namespace railmind
