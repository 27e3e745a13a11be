; Railmind's event source in the Application log. Railmind.exe reports its
; events under the source "Railmind" whether or not this key exists; the key
; lets Event Viewer find the messages, which the installed exe carries in its
; message table. The key lies in the SYSTEM hive, which has one view for 32-
; and 64-bit programs alike.

!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\Railmind"

; Install: the messages come from the exe in $INSTDIR; errors, warnings and
; information (1 + 2 + 4) are the types it reports.
!macro REGISTER_EVENT_SOURCE
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\Railmind.exe"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7
!macroend

; Uninstall: without the exe the key would point at nothing.
!macro UNREGISTER_EVENT_SOURCE
  DeleteRegKey HKLM "${EVENT_SOURCE_KEY}"
!macroend
