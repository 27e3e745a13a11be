// A scripted named-pipe transport for unit tests: answers every transaction
// with one configured reply or error, can hold transactions until released
// (a service that never answers), and records what it was asked.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/NamedPipe.h"

namespace railmind::testing {

class FakePipeTransport : public platform::PipeTransport {
 public:
  struct Transaction {
    std::wstring fullName;
    std::vector<uint8_t> request;
    uint32_t outSize;
    uint32_t timeoutMs;
  };

  // Later transactions deliver `reply` as the one reply message: success when
  // it fits the reply area, else kErrorMoreData with the first outSize bytes.
  void ReplyWith(std::vector<uint8_t> reply);
  // Later transactions fail with `error` and deliver nothing (bytesRead 0).
  void FailWith(platform::Status error);
  // Later transactions block on entry, before reading the request, until
  // ReleaseHeld.
  void HoldTransactions();
  void ReleaseHeld();
  // Waits until `count` transactions have entered (held or not).
  bool WaitForEntered(size_t count, int timeoutMs);

  // Later ClosePipe calls fail with `error` (kSuccess: they succeed).
  void FailCloseWith(platform::Status error);

  std::vector<Transaction> Transactions() const;
  std::vector<platform::PipeHandle> Closed() const;

  platform::Status CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize, void* out,
                                 uint32_t outSize, uint32_t* bytesRead, uint32_t timeoutMs) override;
  platform::Status ClosePipe(platform::PipeHandle handle) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t> reply_;
  platform::Status error_ = platform::kErrorFileNotFound;
  platform::Status closeError_ = platform::kSuccess;
  bool holding_ = false;
  size_t entered_ = 0;
  std::vector<Transaction> transactions_;
  std::vector<platform::PipeHandle> closed_;
};

// Little-endian bytes of 32-bit words, for building replies.
std::vector<uint8_t> LittleEndianWords(const std::vector<uint32_t>& words);

}  // namespace railmind::testing
