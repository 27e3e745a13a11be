// What the stand-in system-control service is told on its command line, and
// the replies it makes from that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace railmind::sim {

inline constexpr uint32_t kQueryStateRequest = 0x80000001u;
// The status every request other than the state query gets.
inline constexpr uint32_t kUnknownRequestStatus = 0xFFFFFFFFu;

enum class ServiceMode {
  kReply,  // answer every request
  kHang,   // accept, read the request and never reply
  kBusy,   // keep the only pipe instance taken so clients wait for it
};

struct ServiceOptions {
  std::wstring PipeName = L"ORVEL SYSTEM CONTROL PIPE";
  uint32_t Status = 1;
  uint32_t State = 0;
  uint32_t Extra = 0;
  // When set, the reply to the state query is exactly these bytes.
  bool HasRawReply = false;
  std::vector<uint8_t> RawReply;
  // When >= 0, the three reply words are cut or zero-padded to this size.
  long ReplySize = -1;
  ServiceMode Mode = ServiceMode::kReply;
  std::string LogPath;    // one line per request; stdout when empty
  std::string ReadyPath;  // written once the pipe is served
  std::string StopPath;   // the service stops when this file appears
};

// Parses argv; on a bad command line returns false with a message in *error.
bool ParseServiceOptions(int argc, char** argv, ServiceOptions* options, std::string* error);

std::string ServiceUsage();

// The reply message to one request.
std::vector<uint8_t> ReplyTo(const ServiceOptions& options, const uint8_t* request, size_t size);

// "request 01 00 00 80 (4 bytes)": the log line for one request.
std::string DescribeRequest(const uint8_t* request, size_t size);

}  // namespace railmind::sim
