// Binding of the ACPI access library and the calls every subsystem makes
// through it.
//
// The library is loaded from the install folder and bound once, by name, into
// one table of entry points (all or nothing). It is never unloaded. All calls
// come from the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "firmware/AcpiApi.h"

namespace railmind {

// What a load came to, for the reports: never acted on.
enum class AcpiLoadOutcome {
  kNotTried,
  kLoaded,
  kNoInstallFolder,
  kRelativeInstallFolder,
  kNotLoadable,      // Error holds the loader's code (126 missing, 193 wrong width)
  kMissingFunctions,
};
struct AcpiLoadResult {
  AcpiLoadOutcome Outcome = AcpiLoadOutcome::kNotTried;
  uint32_t Error = 0;
  std::wstring Path;  // the library path, once there was an absolute folder
};

// Loads the library from the install folder and binds all thirteen entry
// points. On any failure shows "Can not load ovacpi.dll", leaves every entry
// point unbound and returns false. `result` (when given) gets what the load
// came to.
bool LoadAcpiLibrary(AcpiLoadResult* result = nullptr);

// While unbound, tries LoadAcpiLibrary (message included; `result` gets what
// it came to) and returns 0 when it fails; once bound, returns the result of
// AcpiInit on every call and leaves `result` as it is.
int InitAcpiLibrary(AcpiLoadResult* result = nullptr);

// AcpiSetItem(id, value, 1); true when bit 0 of its result is set. False,
// calling nothing, while unbound.
bool SetItemValue(uint32_t id, uint32_t value);

// The bound table; every pointer is null while unbound.
const AcpiApi& Acpi();

// True when all thirteen entry points are bound.
bool IsAcpiBound();

// Installs `table` as the bound table for the lifetime of this object and
// puts the previous table back afterwards. A table with all thirteen entries
// set counts as bound. For tests.
class ScopedAcpiApi {
 public:
  explicit ScopedAcpiApi(const AcpiApi& table);
  ~ScopedAcpiApi();
  ScopedAcpiApi(const ScopedAcpiApi&) = delete;
  ScopedAcpiApi& operator=(const ScopedAcpiApi&) = delete;

 private:
  AcpiApi previous_;
};

// Makes the library unbound again (every entry point null), so that tests
// start from the state of a fresh process. The loaded module stays loaded.
void UnbindAcpiLibraryForTesting();

}  // namespace railmind
