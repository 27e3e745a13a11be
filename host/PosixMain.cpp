// POSIX entry point of railmind. Arguments are ignored, as on Windows.
#include "host/EntryPoint.h"

int main() { return railmind::RunRailmind(); }
