#include "firmware/AcpiLibrary.h"

#include <string>

#include "events/Events.h"
#include "firmware/FirmwareVocabulary.h"
#include "firmware/InstallDir.h"
#include "firmware/UnlockedBox.h"
#include "platform/DebugOutput.h"
#include "platform/LibraryLoader.h"
#include "platform/Path.h"

namespace railmind {
namespace {

// The one bound table of the process (all null while unbound).
AcpiApi& BoundTable() {
  static AcpiApi table;
  return table;
}

// Binds one entry point; false when the library does not export it.
template <class Entry>
bool Bind(platform::LibraryLoader& loader, platform::LibraryHandle library, const char* name, Entry* slot) {
  platform::ErrorOr<void*> symbol = loader.FindSymbol(library, name);
  if (!symbol.ok() || *symbol == nullptr) return false;
  *slot = reinterpret_cast<typename Entry::Pointer>(*symbol);
  return true;
}

bool BindAll(platform::LibraryLoader& loader, platform::LibraryHandle library, AcpiApi* api) {
  // Looked up in this order, stopping at the first name that is missing; the
  // names come in the order of the members.
  const char* const* name = kAcpiEntryPointNames;
  const auto bind = [&](auto* slot) { return Bind(loader, library, *name++, slot); };
  return bind(&api->AcpiInit) && bind(&api->AcpiGetItem) && bind(&api->AcpiGetItemEx) &&
         bind(&api->AcpiGetItemBuffer) && bind(&api->AcpiSetItem) && bind(&api->AcpiMbif) && bind(&api->AcpiGGrp) &&
         bind(&api->AcpiCallMethod) && bind(&api->AcpiFirstArg) && bind(&api->AcpiGetArgCount) &&
         bind(&api->AcpiNextArg) && bind(&api->AcpiGetArgType) && bind(&api->AcpiGetArgData);
}

void NoteLoad(AcpiLoadResult* result, AcpiLoadOutcome outcome, uint32_t error, const std::wstring& path) {
  if (result == nullptr) return;
  result->Outcome = outcome;
  result->Error = error;
  try {
    result->Path = path;
  } catch (...) {  // no memory for the path: the outcome alone
  }
}

// `why` completes "cannot load the firmware access library: ...". The event
// goes first: the box waits for the user.
bool FailLoad(const std::wstring& why) {
  events::Report(events::EventId::kLibraryNotLoaded, {why});
  ShowUnlockedBoxW(L"Can not load ovacpi.dll", L"");
  return false;
}

}  // namespace

bool LoadAcpiLibrary(AcpiLoadResult* result) {
  // An empty or relative install folder would make the path depend on the
  // current drive or folder, which anyone may choose; nothing is loaded from
  // there.
  const std::wstring folder = InstallDir();
  if (folder.empty()) {
    NoteLoad(result, AcpiLoadOutcome::kNoInstallFolder, 0, L"");
    return FailLoad(L"no install folder is recorded in the registry");
  }
  if (!platform::IsAbsolutePath(folder)) {
    NoteLoad(result, AcpiLoadOutcome::kRelativeInstallFolder, 0, L"");
    return FailLoad(L"the recorded install folder \"" + folder + L"\" is not an absolute path");
  }

  const std::wstring path = folder + platform::kPathSeparatorW + platform::PlatformLibraryFileName(L"ovacpi");
  platform::LibraryLoader& loader = platform::Service<platform::LibraryLoader>::Get();
  platform::ErrorOr<platform::LibraryHandle> loaded = loader.Load(path);
  if (!loaded.ok()) {
    // The box cannot say why; the trace tells a missing file (126) from a
    // library of the wrong width (193).
    const std::wstring trace = L"Can not load " + path + L" (error " + std::to_wstring(loaded.status().code()) + L")";
    platform::Service<platform::DebugOutput>::Get().WriteW(trace.c_str());
    NoteLoad(result, AcpiLoadOutcome::kNotLoadable, loaded.status().code(), path);
    return FailLoad(path + L" could not be loaded");
  }
  const platform::LibraryHandle library = *loaded;

  // Bound into a scratch table first: all thirteen or none.
  AcpiApi bound;
  if (!BindAll(loader, library, &bound)) {
    NoteLoad(result, AcpiLoadOutcome::kMissingFunctions, 0, path);
    return FailLoad(path + L" lacks functions Railmind needs");
  }
  BoundTable() = bound;
  NoteLoad(result, AcpiLoadOutcome::kLoaded, 0, path);
  return true;
}

int InitAcpiLibrary(AcpiLoadResult* result) {
  if (!IsAcpiBound() && !LoadAcpiLibrary(result)) return 0;
  return BoundTable().AcpiInit();
}

bool SetItemValue(uint32_t id, uint32_t value) {
  if (!IsAcpiBound()) return false;
  return CallSucceeded(BoundTable().AcpiSetItem(id, value, kWriteModeSet));
}

const AcpiApi& Acpi() { return BoundTable(); }

bool IsAcpiBound() {
  const AcpiApi& api = BoundTable();
  return api.AcpiInit && api.AcpiGetItem && api.AcpiGetItemEx && api.AcpiGetItemBuffer && api.AcpiSetItem &&
         api.AcpiMbif && api.AcpiGGrp && api.AcpiCallMethod && api.AcpiFirstArg && api.AcpiGetArgCount &&
         api.AcpiNextArg && api.AcpiGetArgType && api.AcpiGetArgData;
}

ScopedAcpiApi::ScopedAcpiApi(const AcpiApi& table) : previous_(BoundTable()) { BoundTable() = table; }

ScopedAcpiApi::~ScopedAcpiApi() { BoundTable() = previous_; }

void UnbindAcpiLibraryForTesting() { BoundTable() = AcpiApi{}; }

}  // namespace railmind
