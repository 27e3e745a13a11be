/*
 * Fetches one DWORD value from Railmind's machine-wide key and sorts the attempt into an outcome,
 * leaving any trace to the caller. A missing key and a missing value both keep the default
 * kAbsent, so the caller cannot tell them apart.
 */
#include "settings/RailmindDword.h"

#include "platform/Registry.h"
#include "settings/SettleSetting.h"

namespace railmind {

DwordRead ReadRailmindDword(const wchar_t* valueName) {
  DwordRead read;
  platform::Registry& registry = platform::Service<platform::Registry>::Get();
  const platform::ErrorOr<platform::RegistryKey> opened = registry.OpenLocalMachineKey(kRailmindKey);
  if (!opened.ok()) {
    // No key is the usual case: no setting was ever made.
    if (opened.status() != platform::kErrorFileNotFound) {
      read.Result = DwordRead::Outcome::kKeyError;
      read.Error = opened.status().code();
    }
    return read;
  }
  const platform::ScopedRegistryKey key(*opened);
  const platform::Status status = registry.QueryDword(key.get(), valueName, &read.Value);
  if (status.ok()) {
    read.Result = DwordRead::Outcome::kValue;
  } else if (status == platform::kErrorInvalidDatatype) {
    // Error stays 0 here, as the outcome alone names the cause; Value means something only with
    // kValue.
    read.Result = DwordRead::Outcome::kNotDword;
  } else if (status != platform::kErrorFileNotFound) {
    read.Result = DwordRead::Outcome::kValueError;
    read.Error = status.code();
  }
  return read;
}

}  // namespace railmind
