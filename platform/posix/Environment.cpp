/*
 * Reads an environment variable through UTF-8, turning failures into status codes instead of
 * exceptions.
 */
#include "platform/Environment.h"

#include <cstdlib>

#include "platform/posix/Utf8.h"

namespace railmind::platform {

ErrorOr<std::wstring> GetEnvironmentText(const wchar_t* name) {
  try {
    const char* value = std::getenv(posix::WideToUtf8(name).c_str());
    // Null means unset; a variable set to empty text goes on to the conversion.
    if (value == nullptr) return kErrorEnvVarNotFound;
    return posix::Utf8ToWide(value);
  } catch (...) {  // no memory for the text
    return kErrorNotEnoughMemory;
  }
}

}  // namespace railmind::platform
