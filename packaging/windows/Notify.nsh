; The notice's setting: Notify, a REG_DWORD under HKLM\Software\Railmind in
; the installer's registry view (the view in which Railmind.exe reads it),
; read by Railmind once at its start.
;
; /NOTIFY=1 writes the value 1 (a notice from the notification area when a
; sleep did not go well), /NOTIFY=0 removes it (and the key when nothing else
; is in it). Without the option an install or upgrade leaves the setting as it
; is. The option is read as /SETTLE= is (Options.nsh): quoted, glued to
; another option or given twice, and any other value, it stops setup before it
; changes anything (exit code 2).
; The uninstaller removes the key with the other settings.

!ifndef RAILMIND_KEY
  !define RAILMIND_KEY "Software\Railmind"
!endif
!define NOTIFY_VALUE "Notify"

Var NotifyOption  ; "" when not given, else "0" or "1"

; .onInit: reads and checks the option.
Function ReadNotifyOption
  StrCpy $NotifyOption ""
  StrCpy $R8 "NOTIFY="
  Call ReadOptionOnce
  ${If} $R1 = 0
    Return
  ${EndIf}
  ${If} $5 = 1
    MessageBox MB_OK|MB_ICONSTOP "/NOTIFY= is taken once, as an argument of its own without quotes." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  ${If} "$1" S!= "0"
  ${AndIf} "$1" S!= "1"
    MessageBox MB_OK|MB_ICONSTOP "/NOTIFY= takes 0 (no notice) or 1 (a notice), not $\"$1$\"." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  StrCpy $NotifyOption $1
FunctionEnd

; Install section: applies the option.
!macro APPLY_NOTIFY_OPTION
  ${If} $NotifyOption == "0"
    DeleteRegValue HKLM "${RAILMIND_KEY}" "${NOTIFY_VALUE}"
    DeleteRegKey /ifempty HKLM "${RAILMIND_KEY}"
  ${ElseIf} $NotifyOption == "1"
    WriteRegDWORD HKLM "${RAILMIND_KEY}" "${NOTIFY_VALUE}" 1
  ${EndIf}
!macroend
