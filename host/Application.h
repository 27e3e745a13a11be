// The application object: owns the forms, its own hidden window, the
// message loop and the report of exceptions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/Exception.h"
#include "host/Form.h"
#include "platform/WindowSystem.h"

namespace railmind {

class TApplication : private platform::MessageHandler {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // When false the message loop never shows the main form (it never is here).
  bool ShowMainForm = true;
  // The main form, not the application's own window, stands on the taskbar.
  bool MainFormOnTaskBar = false;
  std::wstring Title = L"Railmind";

  // Creates the application's own hidden window.
  void Initialize();

  // Constructs a form of class T owned by this object, stores it in
  // `reference`, and creates its window at once, hidden. The first form
  // becomes the main form.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>(this);
    reference = form.get();
    Adopt(std::move(form));
  }

  // The message loop; returns when the main form has been closed.
  void Run();

  // Shows the exception's message in a message box titled with Title.
  void ShowException(const Exception& exception);

  // The application's own hidden window; null before Initialize.
  platform::Window* Handle() const { return Window.get(); }
  TForm* MainForm() const { return Main; }

 private:
  void Adopt(std::unique_ptr<TForm> form);
  // The application window takes no messages of its own.
  bool OnMessage(uint32_t, uintptr_t, intptr_t) override { return false; }

  std::unique_ptr<platform::Window> Window;
  std::vector<std::unique_ptr<TForm>> Forms;
  TForm* Main = nullptr;
};

// The one application object of the process, set while it exists.
extern TApplication* Application;

}  // namespace railmind
