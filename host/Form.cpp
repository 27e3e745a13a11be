/*
 * Creates a form's window and carries its messages to the virtual Dispatch. CreateHandle fills the
 * window options from CreateParams, makes the window with the form as its message handler, and
 * calls WindowCreated last, so an override can already use Handle().
 */
#include "host/Form.h"

#include "host/Application.h"
#include "host/Exception.h"

namespace railmind {

TForm::TForm(TApplication* owner) : Owner(owner) {}

TForm::~TForm() = default;

void TForm::CreateParams(TCreateParams& params) {
  params.ClassName = FormClassName();
  params.Caption = Caption();
  params.ExStyle = 0;
  // The main form stands for the application on the taskbar unless a form
  // says otherwise.
  if (IsMainForm && Owner != nullptr && Owner->MainFormOnTaskBar) params.ExStyle |= platform::kWsExAppWindow;
}

void TForm::CreateHandle(bool isMainWindow) {
  // Set before CreateParams runs, which reads it to choose the taskbar style.
  IsMainForm = isMainWindow;
  TCreateParams params;
  CreateParams(params);
  platform::WindowOptions options;
  options.ClassName = params.ClassName.c_str();
  options.Caption = params.Caption.c_str();
  options.ExStyle = params.ExStyle;
  options.IsMainWindow = isMainWindow;
  platform::ErrorOr<std::unique_ptr<platform::Window>> created =
      platform::Service<platform::WindowSystem>::Get().CreateTopLevelWindow(options, this);
  if (!created.ok()) {
    throw Exception(L"Cannot create the window " + params.ClassName + L" (error " +
                    std::to_wstring(created.status().code()) + L")");
  }
  Window = created.take();
  WindowCreated();
}

void TForm::Close() {
  if (!Window) return;
  // Runs while the window still exists: TMainForm's override calls through Handle() here.
  WindowClosing();
  Window->Close();
}

void TForm::Dispatch(TMessage& message) { message.Handled = false; }

bool TForm::OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  TMessage m;
  m.Msg = message;
  m.WParam = wParam;
  m.LParam = lParam;
  try {
    Dispatch(m);
  } catch (const Exception& e) {
    if (Owner) Owner->ShowException(e);
    // A message whose handler threw counts as handled, whatever m.Handled held, so the default
    // handling does not run after it.
    return true;
  } catch (...) {
    if (Owner) Owner->ShowException(Exception());
    return true;
  }
  return m.Handled;
}

}  // namespace railmind
