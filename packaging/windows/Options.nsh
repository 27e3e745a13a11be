; One setup option of the form /NAME=VALUE, taken only as one unquoted
; argument of its own, given once: the settings' options (Settle.nsh,
; Carry.nsh) read theirs through it, so that each refuses the same misuses.

; $R8: the name with its "=" ("SETTLE="). Gives $R1, how many times the
; command line names it (0: not given); $5, 1 when it is named otherwise than
; once as an argument of its own outside quotes (quoted, glued to another
; option, given twice); and $1, the value up to the next space or tab.
Function ReadOptionOnce
  ${GetParameters} $0
  ; Every place that names it (in any case, as options are read), and
  ; whether it stands inside quotes.
  StrLen $R9 $0
  StrLen $R7 $R8
  StrCpy $R0 0   ; where the scan is
  StrCpy $R1 0   ; how many times it is named
  StrCpy $R2 -1  ; where the last one starts
  StrCpy $R3 0   ; 1 when it stands inside quotes
  StrCpy $R4 0   ; 1 inside quotes at the scan
  ${DoWhile} $R0 < $R9
    StrCpy $1 $0 1 $R0
    ${If} $1 == '"'
      IntOp $R4 1 - $R4
    ${EndIf}
    StrCpy $1 $0 $R7 $R0
    ${If} $1 == $R8
      IntOp $R1 $R1 + 1
      StrCpy $R2 $R0
      StrCpy $R3 $R4
    ${EndIf}
    IntOp $R0 $R0 + 1
  ${Loop}
  StrCpy $1 ""
  StrCpy $5 0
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
    Return
  ${EndIf}
  ; The number: up to the next space or tab, or the end.
  IntOp $R0 $R2 + $R7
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
FunctionEnd
