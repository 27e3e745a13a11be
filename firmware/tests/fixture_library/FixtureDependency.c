/* A library the dependent fixture imports (Windows only): the loader must
 * find it beside the fixture, never in the current folder. */
#include <stdint.h>

__declspec(dllexport) int32_t FixtureDependencyValue(void) { return 42; }
