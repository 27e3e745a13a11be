// A form: one top-level window of the application, never shown here, whose
// messages are handed to a virtual message map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/WindowSystem.h"

namespace railmind {

class TApplication;

struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  bool Handled = false;  // false: the system's default handling runs
};

struct TCreateParams {
  std::wstring ClassName;
  std::wstring Caption;
  uint32_t ExStyle = 0;
};

class TForm : public platform::MessageHandler {
 public:
  explicit TForm(TApplication* owner);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Creates the form's window, hidden, from CreateParams. Throws Exception
  // when the window cannot be created.
  void CreateHandle(bool isMainWindow);
  platform::Window* Handle() const { return Window.get(); }
  // Destroys the window; closing the main form ends the message loop.
  void Close();

  // Runs Dispatch; an exception raised by a handler is reported through the
  // application object and the loop goes on.
  bool OnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Called once the form's window exists, and right before Close destroys it.
  virtual void WindowCreated() {}
  virtual void WindowClosing() {}
  // The message map. The base passes every message to the default handling.
  virtual void Dispatch(TMessage& message);
  virtual const wchar_t* FormClassName() const = 0;
  virtual const wchar_t* Caption() const = 0;

  TApplication* Owner;

 private:
  std::unique_ptr<platform::Window> Window;
  bool IsMainForm = false;
};

}  // namespace railmind
