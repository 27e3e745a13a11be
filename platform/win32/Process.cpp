#include "platform/Process.h"

namespace railmind::platform {

// Windows reports a full disk and a broken pipe as errors already.
void PrepareProcess() {}

}  // namespace railmind::platform
