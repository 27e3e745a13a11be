/*
 * Plays a scripted pipe server to the code under test. A call to CallNamedPipe counts itself in,
 * waits out any hold, records its request, then answers from the script. One mutex guards script
 * and records, and one condition variable serves both held calls and WaitForEntered. The script is
 * consulted after the hold, so a reply set while a call is held decides that call's answer.
 */
#include "tests/support/FakePipeTransport.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace railmind::testing {

void FakePipeTransport::ReplyWith(std::vector<uint8_t> reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  reply_ = std::move(reply);
  // CallNamedPipe checks the error first, so a new reply must clear it. The member starts as
  // kErrorFileNotFound, hence calls fail until a reply is set.
  error_ = platform::kSuccess;
}

void FakePipeTransport::FailWith(platform::Status error) {
  std::lock_guard<std::mutex> lock(mutex_);
  error_ = error;
}

void FakePipeTransport::HoldTransactions() {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = true;
}

void FakePipeTransport::ReleaseHeld() {
  std::lock_guard<std::mutex> lock(mutex_);
  holding_ = false;
  changed_.notify_all();
}

bool FakePipeTransport::WaitForEntered(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // False on timeout. The count only grows, so it includes calls already finished, not just those
  // held now.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return entered_ >= count; });
}

void FakePipeTransport::FailCloseWith(platform::Status error) {
  std::lock_guard<std::mutex> lock(mutex_);
  closeError_ = error;
}

std::vector<FakePipeTransport::Transaction> FakePipeTransport::Transactions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transactions_;
}

std::vector<platform::PipeHandle> FakePipeTransport::Closed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return closed_;
}

platform::Status FakePipeTransport::CallNamedPipe(const std::wstring& fullName, const void* in, uint32_t inSize,
                                                  void* out, uint32_t outSize, uint32_t* bytesRead,
                                                  uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++entered_;
  changed_.notify_all();
  // Waiting gives up the mutex, which lets the test change the script or release the hold
  // meanwhile.
  changed_.wait(lock, [&] { return !holding_; });
  // The request is read only now, as a real transport would read it after
  // the connection was made.
  const auto* request = static_cast<const uint8_t*>(in);
  // Recorded before the error check, so failed calls show up too.
  transactions_.push_back({fullName, std::vector<uint8_t>(request, request + inSize), outSize, timeoutMs});
  if (error_ != platform::kSuccess) {
    *bytesRead = 0;
    return error_;
  }
  // A 12-byte reply into an 8-byte area copies 8, sets bytesRead to 8 and returns kErrorMoreData.
  const uint32_t delivered = std::min<uint32_t>(outSize, static_cast<uint32_t>(reply_.size()));
  if (delivered > 0) std::memcpy(out, reply_.data(), delivered);
  *bytesRead = delivered;
  return reply_.size() > outSize ? platform::kErrorMoreData : platform::kSuccess;
}

platform::Status FakePipeTransport::ClosePipe(platform::PipeHandle handle) {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_.push_back(handle);
  return closeError_;
}

std::vector<uint8_t> LittleEndianWords(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint32_t word : words) {
    // Lowest byte first: 0x0E070028 becomes 28 00 07 0E.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(word >> shift));
  }
  return bytes;
}

}  // namespace railmind::testing
