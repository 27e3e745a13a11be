// Status codes. The program's contract speaks in Windows system error codes,
// so both back ends report these values; the POSIX back end translates errno
// in one place (posix/ErrorTranslation.h).
#pragma once

#include "platform/Status.h"

namespace railmind::platform {

inline constexpr Status kSuccess{0};
inline constexpr Status kErrorFileNotFound{2};
inline constexpr Status kErrorPathNotFound{3};
inline constexpr Status kErrorAccessDenied{5};
inline constexpr Status kErrorInvalidHandle{6};
inline constexpr Status kErrorNotEnoughMemory{8};
inline constexpr Status kErrorInvalidData{13};
inline constexpr Status kErrorWriteFault{29};
inline constexpr Status kErrorReadFault{30};
inline constexpr Status kErrorGenFailure{31};
inline constexpr Status kErrorHandleDiskFull{39};
inline constexpr Status kErrorNotSupported{50};
inline constexpr Status kErrorFileExists{80};
inline constexpr Status kErrorInvalidParameter{87};
inline constexpr Status kErrorBrokenPipe{109};
inline constexpr Status kErrorDiskFull{112};
inline constexpr Status kErrorSemTimeout{121};
inline constexpr Status kErrorModNotFound{126};   // a library (or one it needs) is missing
inline constexpr Status kErrorProcNotFound{127};  // a library lacks an export
inline constexpr Status kErrorBadPathName{161};
inline constexpr Status kErrorBusy{170};
inline constexpr Status kErrorAlreadyExists{183};
inline constexpr Status kErrorBadExeFormat{193};     // not a library of this program's width
inline constexpr Status kErrorEnvVarNotFound{203};
inline constexpr Status kErrorFilenameTooLong{206};  // ERROR_FILENAME_EXCED_RANGE
// ERROR_BAD_FILE_TYPE: a path that names no regular file (a pipe, a device,
// a folder), which a whole-file read refuses before reading.
inline constexpr Status kErrorBadFileType{222};
inline constexpr Status kErrorFileTooLarge{223};
inline constexpr Status kErrorPipeBusy{231};
inline constexpr Status kErrorMoreData{234};
inline constexpr Status kErrorIoDevice{1117};
inline constexpr Status kErrorNotFound{1168};
inline constexpr Status kErrorRetry{1237};  // the operation could not be completed, a retry may succeed
inline constexpr Status kErrorTimeout{1460};
inline constexpr Status kErrorInvalidDatatype{1804};  // a registry value of another type

}  // namespace railmind::platform
