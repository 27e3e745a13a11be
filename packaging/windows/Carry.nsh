; Carrying the settings across sleeps that Windows does not announce:
; CarryUnannouncedSleep, a REG_DWORD under HKLM\Software\Railmind in the
; installer's registry view (the view in which Railmind.exe reads it), read by
; Railmind once at its start.
;
; /CARRY=1 writes the value 1, /CARRY=0 removes it (and the key when nothing
; else is in it). Without the option an install or upgrade leaves the setting
; as it is. The option is read as /SETTLE= is (Options.nsh): quoted, glued to
; another option or given twice, and any other value, it stops setup before
; it changes anything (exit code 2). The uninstaller removes the key.

!ifndef RAILMIND_KEY
  !define RAILMIND_KEY "Software\Railmind"
!endif
!define CARRY_VALUE "CarryUnannouncedSleep"

Var CarryOption  ; "" when not given, else "1" (write) or "0" (remove)

; .onInit: reads and checks the option.
Function ReadCarryOption
  StrCpy $CarryOption ""
  StrCpy $R8 "CARRY="
  Call ReadOptionOnce
  ${If} $R1 = 0
    Return
  ${EndIf}
  ${If} $5 = 1
    MessageBox MB_OK|MB_ICONSTOP "/CARRY= is taken once, as an argument of its own without quotes." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  ${If} "$1" != "0"
  ${AndIf} "$1" != "1"
    MessageBox MB_OK|MB_ICONSTOP "/CARRY= takes 1 (on) or 0 (off), not $\"$1$\"." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  StrCpy $CarryOption $1
FunctionEnd

; Install section: applies the option.
!macro APPLY_CARRY_OPTION
  ${If} $CarryOption == "0"
    DeleteRegValue HKLM "${RAILMIND_KEY}" "${CARRY_VALUE}"
    DeleteRegKey /ifempty HKLM "${RAILMIND_KEY}"
  ${ElseIf} $CarryOption == "1"
    WriteRegDWORD HKLM "${RAILMIND_KEY}" "${CARRY_VALUE}" 1
  ${EndIf}
!macroend
