// One named-pipe transaction: connect, send one request message, receive one
// reply message, disconnect.
//
// Windows: CallNamedPipeW on a message-type pipe. POSIX: a Unix-domain
// SOCK_SEQPACKET socket (message boundaries kept) under the runtime folder,
// its file name derived from the full pipe name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ErrorCodes.h"
#include "platform/Service.h"

namespace railmind::platform {

inline constexpr uint32_t kPipeWaitForever = 0xFFFFFFFFu;  // NMPWAIT_WAIT_FOREVER

class PipeTransport {
 public:
  virtual ~PipeTransport() = default;
  // Same contract as CallNamedPipeW. On failure *lastError holds the system
  // error: kErrorFileNotFound at once when nobody serves the pipe,
  // kErrorMoreData when the reply was longer than outSize (then `out` holds
  // the first outSize bytes and *bytesRead is outSize).
  virtual bool CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out,
                             uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs, Status* lastError) = 0;
};

template <>
PipeTransport& SystemService<PipeTransport>();

}  // namespace railmind::platform
