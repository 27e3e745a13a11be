// One named-pipe transaction: connect, send one request message, receive one
// reply message, disconnect.
//
// Windows: what CallNamedPipeW does on a message-type pipe, with a connection
// that lets the server identify the client but not impersonate it. POSIX: a
// Unix-domain SOCK_SEQPACKET socket (message boundaries kept) under the
// runtime folder, its file name derived from the full pipe name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr uint32_t kPipeWaitForever = 0xFFFFFFFFu;  // NMPWAIT_WAIT_FOREVER

// An open pipe handle (Windows HANDLE, POSIX descriptor) as a plain number.
using PipeHandle = uintptr_t;
inline constexpr PipeHandle kInvalidPipeHandle = ~PipeHandle{0};  // INVALID_HANDLE_VALUE

class PipeTransport {
 public:
  virtual ~PipeTransport() = default;
  // Same contract as CallNamedPipeW (no retry); returns the system error:
  // kErrorFileNotFound at once when nobody serves the pipe, kErrorMoreData
  // when the reply was longer than outSize (then `out` holds the first
  // outSize bytes and *bytesRead is outSize).
  virtual Status CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out,
                               uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs) = 0;
  // CloseHandle / close.
  virtual Status ClosePipe(PipeHandle handle) = 0;
};

template <>
PipeTransport& SystemService<PipeTransport>();

#ifndef _WIN32
// Where the POSIX back end keeps the socket of a full pipe name
// ("\\.\PIPE\<name>", the PIPE part in any letter case): a file in the
// pipes/ folder of the runtime folder (created when missing), named after
// <name> with ASCII letters folded to upper case, since pipe names do not
// tell letter case apart. An error when the name is not a
// local pipe name, the folder is unusable or the path would not fit a socket
// address.
ErrorOr<std::string> PipeSocketPath(const std::wstring& fullName);
#endif

}  // namespace railmind::platform
