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

// A client that asks for identification itself, through the plain system
// call: it tells whether this system honours a client's quality of service.
void ControlClient(const std::wstring& fullName) {
  UniqueHandle pipe(::CreateFileW(fullName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
  if (!pipe.IsValid()) return;
  DWORD mode = PIPE_READMODE_MESSAGE;
  ::SetNamedPipeHandleState(pipe.Get(), &mode, nullptr, nullptr);
  uint8_t request[4] = {0, 0, 0, 0};
  uint8_t reply[64];
  DWORD read = 0;
  ::TransactNamedPipe(pipe.Get(), request, sizeof request, reply, sizeof reply, &read, nullptr);
}

TEST(PipeImpersonationTest, ServerMayIdentifyButNotImpersonateTheClient) {
  const std::wstring fullName = L"\\\\.\\PIPE\\railmind-impersonation-" + std::to_wstring(::GetCurrentProcessId());
  UniqueHandle pipe(::CreateNamedPipeW(fullName.c_str(), PIPE_ACCESS_DUPLEX,
                                       PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                       nullptr));
  ASSERT_TRUE(pipe.IsValid()) << ::GetLastError();
  const std::vector<uint8_t> reply = {1, 0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0};

  Seen control;
  std::thread controlServer(ServeOnce, pipe.Get(), reply, &control);
  ControlClient(fullName);
  controlServer.join();

  Seen seen;
  std::thread server(ServeOnce, pipe.Get(), reply, &seen);
  const uint8_t request[4] = {0x01, 0x00, 0x00, 0x80};
  uint8_t out[64] = {};
  uint32_t bytesRead = 0;
  const Status error = Service<PipeTransport>::Get().CallNamedPipe(fullName, request, sizeof request, out, sizeof out,
                                                                   &bytesRead, kPipeWaitForever);
  server.join();

  // One request message out, one reply message back.
  ASSERT_TRUE(error.ok()) << error;
  EXPECT_EQ(std::vector<uint8_t>(out, out + bytesRead), reply);
  EXPECT_EQ(seen.request, std::vector<uint8_t>(request, request + sizeof request));
  ASSERT_TRUE(seen.impersonated) << "the server could not take the client's identity at all";
  ASSERT_TRUE(seen.tokenRead) << "the thread token could not be read: " << seen.tokenError;
  // Wine 8.0 gives the server a full impersonation token whatever the client
  // asked for; there only the working transaction above can be checked.
  if (control.tokenRead && control.level != SecurityIdentification) {
    GTEST_SKIP() << "this system ignores the quality of service a pipe client asks for (level "
                 << static_cast<int>(control.level) << ")";
  }
  EXPECT_EQ(seen.level, SecurityIdentification);
}

}  // namespace
}  // namespace railmind::platform
