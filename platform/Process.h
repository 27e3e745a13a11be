// Process-wide settings the program makes once, first thing at start.
#pragma once

namespace railmind::platform {

// POSIX: a write past the file-size limit fails with an error (reported as a
// full disk) instead of killing the process with SIGXFSZ, and a write to a
// closed socket fails instead of raising SIGPIPE. Windows: nothing to do.
void PrepareProcess();

}  // namespace railmind::platform
