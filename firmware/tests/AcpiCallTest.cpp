// The one place the library's entry points are called through: results and
// arguments arrive whatever the library's convention, the stack pointer stays
// where it was, and an unwinder started inside the library (a debugger's
// backtrace, a crash report) gets back through the call to its callers.
#include <gtest/gtest.h>
#include <unwind.h>

#include <cstdint>
#include <vector>

#include "firmware/AcpiCall.h"

namespace railmind {
namespace {

#if defined(__i386__)
#define FAKE_STDCALL __attribute__((stdcall))
#else
#define FAKE_STDCALL
#endif

// What the fake entry points saw: the return addresses of every frame an
// unwinder found from inside them.
std::vector<uintptr_t> unwound;

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void*) {
  unwound.push_back(static_cast<uintptr_t>(_Unwind_GetIP(context)));
  return unwound.size() < 64 ? _URC_NO_REASON : _URC_END_OF_STACK;
}

// Fake library entry points of both conventions: they take a backtrace and
// return a sum that shows every argument arrived in its place.
uint32_t TracingCdecl(uint32_t a, uint32_t b, uint32_t c) {
  unwound.clear();
  _Unwind_Backtrace(CollectFrame, nullptr);
  return a + 10 * b + 100 * c;
}
FAKE_STDCALL uint32_t TracingStdcall(uint32_t a, uint32_t b, uint32_t c) {
  unwound.clear();
  _Unwind_Backtrace(CollectFrame, nullptr);
  return a + 10 * b + 100 * c;
}
FAKE_STDCALL const void* PointerStdcall(const void* p) { return static_cast<const char*>(p) + 1; }

using Entry = uint32_t (*)(uint32_t, uint32_t, uint32_t);

// The caller's frame: where the call through the routine returns to.
uintptr_t callerReturn = 0;

__attribute__((noinline)) uint32_t CallThroughTheRoutine(Entry fn) {
  callerReturn = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const uint32_t result = AcpiEntry<Entry>(fn)(1, 2, 3);
  __asm__ volatile("" ::: "memory");  // no tail call: this frame stays on the stack
  return result;
}

struct Convention {
  const char* row;
  Entry tracing;
};
const Convention kConventions[] = {
    {"cdecl", TracingCdecl},
    {"stdcall", reinterpret_cast<Entry>(TracingStdcall)},
};

TEST(AcpiCallTest, ABacktraceInsideTheLibraryReachesTheCallersFrames) {
  for (const Convention& c : kConventions) {
    SCOPED_TRACE(c.row);
    // Many calls: a stack pointer left off by any of them would show below.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(321u, CallThroughTheRoutine(c.tracing));
    const uintptr_t expected = callerReturn;
    bool found = false;
    for (uintptr_t ip : unwound) found = found || ip == expected;
    EXPECT_TRUE(found) << "the unwinder stopped or went astray after " << unwound.size() << " frames";
    EXPECT_GE(unwound.size(), 4u) << "the library's frame, the routine's, the caller's, this test's";
  }
}

TEST(AcpiCallTest, APointerResultComesBackWhole) {
  const char text[] = "ab";
  const AcpiEntry<const void* (*)(const void*)> entry(
      reinterpret_cast<const void* (*)(const void*)>(PointerStdcall));
  EXPECT_EQ(static_cast<const void*>(text + 1), entry(text));
}

// Only integral and pointer results of one word are accepted; a float would
// come back on the x87 stack.
static_assert(kResultInEax<uint32_t> && kResultInEax<int32_t> && kResultInEax<const void*>);
static_assert(!kResultInEax<float> && !kResultInEax<bool> && !kResultInEax<uint64_t>);

}  // namespace
}  // namespace railmind
