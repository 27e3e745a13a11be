#include "host/EntryPoint.h"

#include "host/Application.h"
#include "host/Exception.h"
#include "host/Main.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"

namespace railmind {

int RunRailmind() {
  platform::PrepareProcess();
  TApplication application;
  try {
    // Only an instance that positively holds the name elsewhere stops us;
    // any other failure to claim it lets this one run.
    if (platform::Service<platform::SingleInstance>::Get().Claim(kSingleInstanceName).claim ==
        platform::InstanceClaim::kAlreadyRunning) {
      return 0;
    }
    application.ShowMainForm = false;
    application.Initialize();
    application.MainFormOnTaskBar = true;
    application.CreateForm(MainForm);
    MainForm->StartUp();
    application.Run();
  } catch (const Exception& exception) {
    application.ShowException(exception);
  } catch (...) {
    // Anything else is reported as an exception without a message.
    application.ShowException(Exception());
  }
  MainForm = nullptr;
  return 0;
}

}  // namespace railmind
