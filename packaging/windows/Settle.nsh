; The settle check's setting: SettleSeconds, a REG_DWORD under
; HKLM\Software\Railmind in the installer's registry view (the view in which
; Railmind.exe reads it), read by Railmind once at its start.
;
; /SETTLE=N  with N from 1 to 300 writes the value, /SETTLE=0 removes it (and
; the key when nothing else is in it). Without the option an install or
; upgrade leaves the setting as it is. The option is one argument of its own,
; unquoted, given once: anything else on the command line that names SETTLE=
; (quoted, glued to another option, given twice) and any other N stops setup
; before it changes anything (exit code 2).  The uninstaller removes the key.

!define RAILMIND_KEY "Software\Railmind"
!define SETTLE_VALUE "SettleSeconds"
!define SETTLE_MAX 300

Var SettleOption  ; "" when not given, else the number to write (0: remove)

; .onInit: reads and checks the option.
Function ReadSettleOption
  StrCpy $SettleOption ""
  ${GetParameters} $0
  ; Every place that names SETTLE= (in any case, as options are read), and
  ; whether it stands inside quotes.
  StrLen $R9 $0
  StrCpy $R0 0   ; where the scan is
  StrCpy $R1 0   ; how many times SETTLE= is named
  StrCpy $R2 -1  ; where the last one starts
  StrCpy $R3 0   ; 1 when it stands inside quotes
  StrCpy $R4 0   ; 1 inside quotes at the scan
  ${DoWhile} $R0 < $R9
    StrCpy $1 $0 1 $R0
    ${If} $1 == '"'
      IntOp $R4 1 - $R4
    ${EndIf}
    StrCpy $1 $0 7 $R0
    ${If} $1 == "SETTLE="
      IntOp $R1 $R1 + 1
      StrCpy $R2 $R0
      StrCpy $R3 $R4
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
  ${If} $R1 = 0
    Return
  ${EndIf}
  ; Named once, after a "/" that starts an argument (the command line's
  ; start, a space or a tab before it), outside quotes.
  StrCpy $2 ""    ; the character before the "/"
  StrCpy $3 ""    ; the "/"
  ${If} $R2 > 0
    IntOp $R5 $R2 - 1
    StrCpy $3 $0 1 $R5
  ${EndIf}
  ${If} $R2 > 1
    IntOp $R5 $R2 - 2
    StrCpy $2 $0 1 $R5
  ${EndIf}
  StrCpy $5 0
  ${If} $R1 > 1
  ${OrIf} $R3 = 1
  ${OrIf} $3 != "/"
    StrCpy $5 1
  ${EndIf}
  ${If} $R2 > 1
  ${AndIf} $2 != " "
  ${AndIf} $2 != "$\t"
    StrCpy $5 1
  ${EndIf}
  ${If} $5 = 1
    MessageBox MB_OK|MB_ICONSTOP "/SETTLE=N is taken once, as an argument of its own without quotes." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  ; The number: up to the next space or tab, or the end.
  IntOp $R0 $R2 + 7
  StrCpy $1 ""
  ${DoWhile} $R0 < $R9
    StrCpy $4 $0 1 $R0
    ${If} $4 == " "
    ${OrIf} $4 == "$\t"
      ${Break}
    ${EndIf}
    StrCpy $1 "$1$4"
    IntOp $R0 $R0 + 1
  ${Loop}
  ; A plain decimal number of at most three digits: IntOp gives back the same
  ; text only for such a number ("", "+5", "05", "5s" and "1e3" all differ; "-1" is below 0).
  StrLen $2 $1
  IntOp $3 $1 + 0
  ${If} $2 < 1
  ${OrIf} $2 > 3
  ${OrIf} "$3" != "$1"
  ${OrIf} $3 < 0
  ${OrIf} $3 > ${SETTLE_MAX}
    MessageBox MB_OK|MB_ICONSTOP "/SETTLE= takes a number of seconds from 0 to ${SETTLE_MAX}, not $\"$1$\"." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  StrCpy $SettleOption $3
FunctionEnd

; Install section: applies the option.
!macro APPLY_SETTLE_OPTION
  ${If} $SettleOption == "0"
    DeleteRegValue HKLM "${RAILMIND_KEY}" "${SETTLE_VALUE}"
    DeleteRegKey /ifempty HKLM "${RAILMIND_KEY}"
  ${ElseIf} $SettleOption != ""
    WriteRegDWORD HKLM "${RAILMIND_KEY}" "${SETTLE_VALUE}" $SettleOption
  ${EndIf}
!macroend

; Uninstall: Railmind's own settings go with it.
!macro REMOVE_RAILMIND_KEY
  DeleteRegKey HKLM "${RAILMIND_KEY}"
!macroend
