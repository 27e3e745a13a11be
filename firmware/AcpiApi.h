// The thirteen entry points of the ACPI access library, as one table of
// function pointers filled once.
//
// Binary interface of the library: C linkage, exported under the plain names,
// every integer 32 bits. The pointers are declared with the C calling
// convention; on 32-bit x86 each call goes through AcpiEntry, which also copes
// with a library whose entry points pop their own arguments (stdcall).
#pragma once

#include <cstdint>

#include "firmware/AcpiCall.h"

#if defined(_WIN32) && defined(__i386__)
#define RAILMIND_CDECL __cdecl
#else
#define RAILMIND_CDECL
#endif

namespace railmind {

extern "C" {
using AcpiInitFn = int32_t(RAILMIND_CDECL*)(void);
using AcpiGetItemFn = uint32_t(RAILMIND_CDECL*)(uint32_t id, uint32_t* value);
using AcpiGetItemExFn = uint32_t(RAILMIND_CDECL*)(void);
using AcpiGetItemBufferFn = uint32_t(RAILMIND_CDECL*)(void);
using AcpiSetItemFn = uint32_t(RAILMIND_CDECL*)(uint32_t id, uint32_t value, uint32_t mode);
using AcpiMbifFn = uint32_t(RAILMIND_CDECL*)(void);
using AcpiGGrpFn = uint32_t(RAILMIND_CDECL*)(uint32_t group, void* buffer, uint32_t* size);
using AcpiCallMethodFn = uint32_t(RAILMIND_CDECL*)(const void* entryData, void* buffer, uint32_t* size);
using AcpiFirstArgFn = const void*(RAILMIND_CDECL*)(const void* listOrRecord);
using AcpiGetArgCountFn = uint32_t(RAILMIND_CDECL*)(const void* listOrRecord);
using AcpiNextArgFn = const void*(RAILMIND_CDECL*)(const void* element);
using AcpiGetArgTypeFn = uint32_t(RAILMIND_CDECL*)(const void* element);
using AcpiGetArgDataFn = const void*(RAILMIND_CDECL*)(const void* element);
}

// In binding order. While the library is unbound every pointer is null.
struct AcpiApi {
  AcpiEntry<AcpiInitFn> AcpiInit;
  AcpiEntry<AcpiGetItemFn> AcpiGetItem;
  AcpiEntry<AcpiGetItemExFn> AcpiGetItemEx;
  AcpiEntry<AcpiGetItemBufferFn> AcpiGetItemBuffer;
  AcpiEntry<AcpiSetItemFn> AcpiSetItem;
  AcpiEntry<AcpiMbifFn> AcpiMbif;
  AcpiEntry<AcpiGGrpFn> AcpiGGrp;
  AcpiEntry<AcpiCallMethodFn> AcpiCallMethod;
  AcpiEntry<AcpiFirstArgFn> AcpiFirstArg;
  AcpiEntry<AcpiGetArgCountFn> AcpiGetArgCount;
  AcpiEntry<AcpiNextArgFn> AcpiNextArg;
  AcpiEntry<AcpiGetArgTypeFn> AcpiGetArgType;
  AcpiEntry<AcpiGetArgDataFn> AcpiGetArgData;
};

// The names the entry points are exported under, in binding order (the order
// of AcpiApi's members): the binding and the bug report's check of a library
// file both go by this list.
inline constexpr const char* kAcpiEntryPointNames[] = {
    "AcpiInit",    "AcpiGetItem",    "AcpiGetItemEx",  "AcpiGetItemBuffer", "AcpiSetItem",
    "AcpiMbif",    "AcpiGGrp",       "AcpiCallMethod", "AcpiFirstArg",      "AcpiGetArgCount",
    "AcpiNextArg", "AcpiGetArgType", "AcpiGetArgData",
};
static_assert(sizeof(kAcpiEntryPointNames) / sizeof(kAcpiEntryPointNames[0]) * sizeof(AcpiEntry<AcpiInitFn>) ==
                  sizeof(AcpiApi),
              "one name per entry point of the table");

// Size of every buffer handed to the library.
inline constexpr uint32_t kAcpiBufferSize = 4096;

}  // namespace railmind
