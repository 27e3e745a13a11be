// Status codes. The program's contract speaks in Windows system error codes,
// so both back ends report these values; the POSIX back end translates errno
// in one place (posix/ErrorTranslation.h).
#pragma once

#include <cstdint>

namespace railmind::platform {

using Status = uint32_t;

inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorPathNotFound = 3;
inline constexpr Status kErrorAccessDenied = 5;
inline constexpr Status kErrorInvalidHandle = 6;
inline constexpr Status kErrorNotEnoughMemory = 8;
inline constexpr Status kErrorInvalidData = 13;
inline constexpr Status kErrorWriteFault = 29;
inline constexpr Status kErrorNotSupported = 50;
inline constexpr Status kErrorFileExists = 80;
inline constexpr Status kErrorInvalidParameter = 87;
inline constexpr Status kErrorBrokenPipe = 109;
inline constexpr Status kErrorDiskFull = 112;
inline constexpr Status kErrorSemTimeout = 121;
inline constexpr Status kErrorBadPathName = 161;
inline constexpr Status kErrorAlreadyExists = 183;
inline constexpr Status kErrorPipeBusy = 231;
inline constexpr Status kErrorMoreData = 234;

}  // namespace railmind::platform
