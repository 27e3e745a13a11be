/*
 * Keeps the model and writer as function-local statics built at first use; a reset assigns over
 * them, so references stay valid.
 */
#include "status/SessionStatus.h"

namespace railmind::status {

StatusModel& SessionModel() {
  static StatusModel model;
  return model;
}

StatusFileWriter& SessionWriter() {
  static StatusFileWriter writer;
  return writer;
}

void ResetSessionStatusForTesting() {
  SessionModel() = StatusModel();
  SessionWriter() = StatusFileWriter();
}

}  // namespace railmind::status
