// The library's exported entry points: C linkage, plain names, the default C
// calling convention, every integer 32 bits. Each forwards to the one
// Simulator that works on the library's own folder.
#include <cstdint>

#include "sim/ovacpi/lib/CallDelay.h"
#include "sim/ovacpi/lib/ElementList.h"
#include "sim/ovacpi/lib/SimFiles.h"
#include "sim/ovacpi/lib/Simulator.h"

#if defined(_WIN32)
#define OVACPI_EXPORT extern "C" __declspec(dllexport)
#else
#define OVACPI_EXPORT extern "C" __attribute__((visibility("default")))
#endif
#if defined(OVACPI_STDCALL) && defined(__i386__)
// The stdcall build (32-bit x86): each entry point pops its own arguments, as
// in libraries made for several languages. Callers must cope with both.
#define OVACPI_CALL __attribute__((stdcall))
#elif defined(_WIN32) && defined(__i386__)
#define OVACPI_CALL __cdecl
#else
#define OVACPI_CALL
#endif

namespace {

railmind::ovacpi::Simulator& TheSimulator() {
  // Made on first use and kept for the life of the process: callers never
  // unload the library, and nothing must run at unload time.
  static auto* simulator = new railmind::ovacpi::Simulator(railmind::ovacpi::ModuleFolder());
  return *simulator;
}

}  // namespace

using namespace railmind::ovacpi;

OVACPI_EXPORT int32_t OVACPI_CALL AcpiInit(void) { return TheSimulator().Init(); }

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGetItem(uint32_t id, uint32_t* value) {
  const uint32_t result = TheSimulator().GetItem(id, value);
  PauseAfterItemCall();
  return result;
}

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  const uint32_t result = TheSimulator().SetItem(id, value, mode);
  PauseAfterItemCall();
  return result;
}

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGGrp(uint32_t group, void* buffer, uint32_t* size) {
  return TheSimulator().GetGroup(group, buffer, size);
}

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiCallMethod(const void* entryData, void* buffer, uint32_t* size) {
  return TheSimulator().CallMethod(entryData, buffer, size);
}

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGetArgCount(const void* listOrRecord) { return ListElementCount(listOrRecord); }

OVACPI_EXPORT const void* OVACPI_CALL AcpiFirstArg(const void* listOrRecord) { return ListFirstElement(listOrRecord); }

OVACPI_EXPORT const void* OVACPI_CALL AcpiNextArg(const void* element) { return ListNextElement(element); }

OVACPI_EXPORT const void* OVACPI_CALL AcpiGetArgData(const void* element) { return ListElementData(element); }

OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGetArgType(const void* element) { return ListElementType(element); }

// Present so that every name binds; the program never calls them.
OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGetItemEx(void) { return 0; }
OVACPI_EXPORT uint32_t OVACPI_CALL AcpiGetItemBuffer(void) { return 0; }
OVACPI_EXPORT uint32_t OVACPI_CALL AcpiMbif(void) { return 0; }
