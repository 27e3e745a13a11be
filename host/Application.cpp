#include "host/Application.h"

#include "firmware/UnlockedBox.h"

namespace railmind {

TApplication* Application = nullptr;

TApplication::TApplication() { Application = this; }

TApplication::~TApplication() {
  // Forms go before the application window, the main form last.
  Forms.clear();
  Window.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  platform::WindowOptions options;
  options.ClassName = L"TApplication";
  options.Caption = Title.c_str();
  options.ExStyle = 0;
  options.IsMainWindow = false;
  // The application window only exists to own the application's place in
  // the shell; nothing is lost without it.
  platform::ErrorOr<std::unique_ptr<platform::Window>> created =
      platform::Service<platform::WindowSystem>::Get().CreateTopLevelWindow(options, this);
  if (created.ok()) Window = created.take();
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
  TForm* raw = form.get();
  Forms.push_back(std::move(form));
  const bool isMain = Main == nullptr;
  if (isMain) Main = raw;
  raw->CreateHandle(isMain);
}

void TApplication::Run() {
  if (Main == nullptr) return;
  platform::Service<platform::WindowSystem>::Get().RunMessageLoop();
}

void TApplication::ShowException(const Exception& exception) {
  ShowUnlockedBoxW(exception.Message.c_str(), Title.c_str());
}

}  // namespace railmind
