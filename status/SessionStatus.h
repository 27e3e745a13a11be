// The status of this process's logon session: the model as written last and
// the writer of its file, one of each per process. Main thread only.
#pragma once

#include "status/StatusFile.h"
#include "status/StatusModel.h"

namespace railmind::status {

StatusModel& SessionModel();
StatusFileWriter& SessionWriter();

// Forgets the model and the writer's traced failure (each test starts afresh).
void ResetSessionStatusForTesting();

}  // namespace railmind::status
