// One entry point of the ACPI access library, as the table holds it: a
// function pointer that is called through one place.
//
// The library's entry points take and return 32-bit words, but nothing says
// whether they pop their own arguments. On 32-bit x86 a library exported as
// stdcall does (usual for libraries meant for several languages, exported
// under plain names through a module-definition file); called as cdecl, the
// caller pops them again and its stack pointer is off by the size of the
// arguments after every call, which soon crashes the program. So on 32-bit x86
// every call goes through RailmindCallKeepingStack, which puts the arguments
// on a stack of its own making, calls, and then restores the stack pointer it
// saved, whoever popped the arguments. Both conventions keep ebx, esi, edi and
// ebp and return in eax, so nothing else differs. Elsewhere (64-bit) there is
// one calling convention and the pointer is called as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace railmind {

#if defined(__i386__)
// Calls `fn` with `count` 32-bit words from `words` as its stack arguments and
// returns eax. The stack pointer after the call is the one before it.
extern "C" inline __attribute__((naked, noinline, used)) uint32_t RailmindCallKeepingStack(const void* /*fn*/,
                                                                                          const uint32_t* /*words*/,
                                                                                          uint32_t /*count*/) {
  // The frame description follows each push and pop, with the frame
  // register as the base while the stack pointer moves, so a DWARF unwinder
  // (a debugger's backtrace, an exception) gets through this frame from
  // inside the library.
  __asm__(
      "pushl %ebp\n\t"
      ".cfi_adjust_cfa_offset 4\n\t"
      ".cfi_rel_offset %ebp, 0\n\t"
      "movl %esp, %ebp\n\t"
      ".cfi_def_cfa_register %ebp\n\t"
      "pushl %esi\n\t"
      ".cfi_offset %esi, -12\n\t"
      "pushl %edi\n\t"
      ".cfi_offset %edi, -16\n\t"
      "movl 16(%ebp), %ecx\n\t"  // count
      "movl 12(%ebp), %esi\n\t"  // words
      "leal 0(,%ecx,4), %eax\n\t"
      "subl %eax, %esp\n\t"
      "andl $-16, %esp\n\t"  // the callee may expect the System V alignment
      "movl %esp, %edi\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      "call *8(%ebp)\n\t"
      "leal -8(%ebp), %esp\n\t"  // back to the saved registers, popped or not
      "popl %edi\n\t"
      ".cfi_restore %edi\n\t"
      "popl %esi\n\t"
      ".cfi_restore %esi\n\t"
      "popl %ebp\n\t"
      ".cfi_restore %ebp\n\t"
      ".cfi_def_cfa %esp, 4\n\t"
      "ret\n\t");
}
#endif

// Results the routine can hand back (checked on every build, so a wrong
// declaration fails everywhere): a 32-bit integer or a pointer, which the
// callee leaves in eax. A float comes back on the x87 stack instead, which
// the routine would never pop.
template <class Result>
inline constexpr bool kResultInEax = (std::is_integral_v<Result> && sizeof(Result) == 4) || std::is_pointer_v<Result>;

template <class Pointer>
class AcpiEntry;

template <class Result, class... Args>
class AcpiEntry<Result (*)(Args...)> {
  static_assert(kResultInEax<Result>, "the result is one 32-bit integer or pointer, returned in eax");

 public:
  using Pointer = Result (*)(Args...);

  constexpr AcpiEntry() = default;
  constexpr AcpiEntry(std::nullptr_t) {}
  constexpr AcpiEntry(Pointer fn) : fn_(fn) {}

  Result operator()(Args... args) const {
#if defined(__i386__)
    static_assert(((sizeof(Args) == 4) && ...), "every argument is one 32-bit word");
    const uint32_t words[sizeof...(Args) + 1] = {ToWord(args)..., 0};
    const uint32_t result = RailmindCallKeepingStack(reinterpret_cast<const void*>(fn_), words, sizeof...(Args));
    if constexpr (std::is_pointer_v<Result>) {
      return reinterpret_cast<Result>(static_cast<uintptr_t>(result));
    } else {
      return static_cast<Result>(result);
    }
#else
    return fn_(args...);
#endif
  }

  Pointer get() const { return fn_; }
  explicit operator bool() const { return fn_ != nullptr; }
  friend bool operator==(const AcpiEntry& a, const AcpiEntry& b) { return a.fn_ == b.fn_; }
  friend bool operator!=(const AcpiEntry& a, const AcpiEntry& b) { return a.fn_ != b.fn_; }

 private:
#if defined(__i386__)
  static uint32_t ToWord(uint32_t value) { return value; }
  template <class T>
  static uint32_t ToWord(T* pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
  }
#endif

  Pointer fn_ = nullptr;
};

}  // namespace railmind
