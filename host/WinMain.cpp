// Windows entry point of Railmind.exe (GUI subsystem, -municode). Declared
// without <windows.h>: the handles are passed through untouched.
#include "host/EntryPoint.h"

extern "C" int __stdcall wWinMain(void* /*instance*/, void* /*previousInstance*/, wchar_t* /*commandLine*/,
                                  int /*showCommand*/) {
  return railmind::RunRailmind();
}
