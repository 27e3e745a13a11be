// The Windows pipe client as a server sees it: a server thread that takes the
// client's identity (ImpersonateNamedPipeClient) finds a token it may only
// identify the client with, never act as it; and the transaction still goes
// out as one request message in message read mode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/NamedPipe.h"
#include "platform/win32/WindowsSupport.h"

namespace railmind::platform {
namespace {

using win32::UniqueHandle;

// What the server learnt from one connection.
struct Seen {
  bool impersonated = false;
  bool tokenRead = false;
  DWORD tokenError = 0;
  SECURITY_IMPERSONATION_LEVEL level = SecurityAnonymous;
  std::vector<uint8_t> request;
};

// Serves one client on `pipe`: reads its request, takes its identity, looks
// at the thread's token, reverts and replies with `reply`.
void ServeOnce(HANDLE pipe, const std::vector<uint8_t>& reply, Seen* seen) {
  if (!::ConnectNamedPipe(pipe, nullptr) && ::GetLastError() != ERROR_PIPE_CONNECTED) return;
  uint8_t buffer[256];
  DWORD read = 0;
  if (::ReadFile(pipe, buffer, sizeof buffer, &read, nullptr)) seen->request.assign(buffer, buffer + read);
  seen->impersonated = ::ImpersonateNamedPipeClient(pipe) != FALSE;
  if (seen->impersonated) {
    HANDLE rawToken = nullptr;
    if (::OpenThreadToken(::GetCurrentThread(), TOKEN_QUERY, TRUE, &rawToken)) {
      UniqueHandle token(rawToken);
      DWORD size = 0;
      seen->tokenRead =
          ::GetTokenInformation(token.Get(), TokenImpersonationLevel, &seen->level, sizeof seen->level, &size) != FALSE;
      if (!seen->tokenRead) seen->tokenError = ::GetLastError();
    } else {
      seen->tokenError = ::GetLastError();
    }
    ::RevertToSelf();
  }
  DWORD written = 0;
  ::WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), &written, nullptr);
  ::FlushFileBuffers(pipe);
  ::DisconnectNamedPipe(pipe);
}

TEST(PipeImpersonationTest, ServerMayIdentifyButNotImpersonateTheClient) {
  const std::wstring fullName = L"\\\\.\\PIPE\\railmind-impersonation-" + std::to_wstring(::GetCurrentProcessId());
  UniqueHandle pipe(::CreateNamedPipeW(fullName.c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                       nullptr));
  ASSERT_TRUE(pipe.IsValid()) << ::GetLastError();

  Seen seen;
  const std::vector<uint8_t> reply = {1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0};
  std::thread server(ServeOnce, pipe.Get(), reply, &seen);

  const uint8_t request[4] = {0x01, 0x00, 0x00, 0x80};
  uint8_t out[64] = {};
  uint32_t bytesRead = 0;
  Status error = kSuccess;
  const bool called = Service<PipeTransport>::Get().CallNamedPipe(fullName, request, sizeof request, out, sizeof out,
                                                                  &bytesRead, kPipeWaitForever, &error);
  server.join();

  ASSERT_TRUE(called) << error;
  EXPECT_EQ(std::vector<uint8_t>(out, out + bytesRead), reply);
  EXPECT_EQ(seen.request, std::vector<uint8_t>(request, request + sizeof request));
  // Wine 8.0 hands the server a token for any pipe client; what it cannot do
  // beyond identification is checked on the level the token carries.
  if (!seen.impersonated) GTEST_SKIP() << "ImpersonateNamedPipeClient refused: nothing to check";
  ASSERT_TRUE(seen.tokenRead) << "the thread token could not be read: " << seen.tokenError;
  EXPECT_EQ(seen.level, SecurityIdentification);
}

}  // namespace
}  // namespace railmind::platform
