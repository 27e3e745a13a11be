#include "sysctrl/ServiceAnswer.h"

#include "sysctrl/SysCtrlPipeClient.h"

namespace railmind {

ServiceAnswer AskService(uint32_t maxWaitMs) {
  ServiceAnswer answer;
  answer.Answered = SysCtrlPipeClient::Instance()->QueryState(answer.State, answer.Extra, maxWaitMs);
  if (!answer.Answered) {
    answer.State = 0;
    answer.Extra = 0;
    return answer;
  }
  answer.OwnsRatio = StateOwnsRatio(answer.State);
  return answer;
}

}  // namespace railmind
