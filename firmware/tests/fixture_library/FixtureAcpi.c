/* A tiny ACPI access library with the program's binary interface, used to
 * check the real loader. Built twice: complete, and with AcpiMbif left out
 * (FIXTURE_OMIT_MBIF) so that one entry point is missing; on Windows also
 * importing a library of its own (FIXTURE_WITH_DEPENDENCY), or loading one
 * by bare name in AcpiInit (FIXTURE_LOADS_HELPER), whose answer AcpiInit
 * returns.
 *
 * It answers just enough to show the binding calls the right functions with
 * the right arguments: AcpiInit returns 42; AcpiSetItem
 * remembers the last value per id (ids below 16) and returns mode | 1;
 * AcpiGetItem reads it back. It holds no groups. */
#include <stddef.h>
#include <stdint.h>

#ifdef _WIN32
#define FIXTURE_EXPORT __declspec(dllexport)
#else
#define FIXTURE_EXPORT __attribute__((visibility("default")))
#endif

static uint32_t g_values[16];

#ifdef FIXTURE_WITH_DEPENDENCY
__declspec(dllimport) int32_t FixtureDependencyValue(void);
FIXTURE_EXPORT int32_t AcpiInit(void) { return FixtureDependencyValue(); }
#elif defined(FIXTURE_LOADS_HELPER)
/* As a board maker's library does: a helper beside it, loaded by bare name
 * when it initialises. -1 when the helper is not found, -2 when it lacks the
 * export. The two system functions are declared here, as kernel32 exports
 * them. */
__declspec(dllimport) void *__stdcall LoadLibraryW(const wchar_t *name);
__declspec(dllimport) void *__stdcall GetProcAddress(void *module, const char *name);
typedef int32_t (*HelperValueFn)(void);
FIXTURE_EXPORT int32_t AcpiInit(void) {
  void *helper = LoadLibraryW(L"ovacpihelper.dll");
  if (helper == NULL) return -1;
  HelperValueFn value = (HelperValueFn)GetProcAddress(helper, "FixtureDependencyValue");
  return value == NULL ? -2 : value();
}
#else
FIXTURE_EXPORT int32_t AcpiInit(void) { return 42; }
#endif

FIXTURE_EXPORT uint32_t AcpiGetItem(uint32_t id, uint32_t *value) {
  if (id >= 16 || value == NULL) return 0;
  *value = g_values[id];
  return 1;
}

FIXTURE_EXPORT uint32_t AcpiGetItemEx(void) { return 0; }
FIXTURE_EXPORT uint32_t AcpiGetItemBuffer(void) { return 0; }

FIXTURE_EXPORT uint32_t AcpiSetItem(uint32_t id, uint32_t value, uint32_t mode) {
  if (id >= 16) return 0;
  g_values[id] = value;
  return mode | 1u;
}

#ifndef FIXTURE_OMIT_MBIF
FIXTURE_EXPORT uint32_t AcpiMbif(void) { return 0; }
#endif

FIXTURE_EXPORT uint32_t AcpiGGrp(uint32_t group, void *buffer, uint32_t *size) {
  (void)group;
  (void)buffer;
  (void)size;
  return 0;
}

FIXTURE_EXPORT uint32_t AcpiCallMethod(const void *entryData, void *buffer, uint32_t *size) {
  (void)entryData;
  (void)buffer;
  (void)size;
  return 0;
}

FIXTURE_EXPORT const void *AcpiFirstArg(const void *listOrRecord) {
  (void)listOrRecord;
  return NULL;
}

FIXTURE_EXPORT uint32_t AcpiGetArgCount(const void *listOrRecord) {
  (void)listOrRecord;
  return 0;
}

FIXTURE_EXPORT const void *AcpiNextArg(const void *element) {
  (void)element;
  return NULL;
}

FIXTURE_EXPORT uint32_t AcpiGetArgType(const void *element) {
  (void)element;
  return 0;
}

FIXTURE_EXPORT const void *AcpiGetArgData(const void *element) {
  (void)element;
  return NULL;
}
