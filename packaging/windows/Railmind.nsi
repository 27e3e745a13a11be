; Railmind setup: a per-machine install of Railmind.exe that starts it at
; logon for every user, lists it among the installed programs and puts an
; uninstaller beside it. Built by the windows preset (target
; railmind-installer); see README.md here for what it does on each path.
;
;   makensis -DRAILMIND_EXE=<Railmind.exe> -DRAILMIND_VERSION_NSH=<version .nsh>
;            -DOUTFILE=<setup.exe> [-DRAILMIND_X64] Railmind.nsi
;
; RAILMIND_X64 builds the same installer around the 64-bit build, for test
; machines that run only 64-bit Windows programs; it uses the 64-bit program
; files folder and the 64-bit registry view throughout. The product is the
; 32-bit installer (32-bit program files folder, 32-bit registry view).
;
; Command line
;   setup:      /S silent, /NOSTART do not start Railmind at the end, /D=folder
;   uninstall:  /S silent, /REMOVEPROFILES also remove the profile folder
;
; Exit codes (setup and uninstaller alike)
;   0  done
;   1  cancelled by the user
;   2  stopped by a failure not listed below
;   3  a running Railmind did not exit within 20 s of the close request;
;      nothing was replaced or removed
;   4  a file of the install folder could not be written, replaced or removed;
;      the files already there are left as they were
;   5  not run with administrator rights
; Run without _?= the uninstaller copies itself to the temporary folder and
; returns 0 at once; "Uninstall.exe /S _?=<folder>" waits and returns the code.

!include "${RAILMIND_VERSION_NSH}"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "${__FILEDIR__}\EventSource.nsh"

Unicode true
!ifdef RAILMIND_X64
  Target amd64-unicode
  !define PROGRAM_FILES "$PROGRAMFILES64"
  !define REG_VIEW 64
!else
  Target x86-unicode
  !define PROGRAM_FILES "$PROGRAMFILES"
  !define REG_VIEW 32
!endif

!define PRODUCT "Railmind"
!define PUBLISHER "Railmind developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Railmind"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define PROFILE_FOLDER "ORVEL Voltwise Profiles"
; How long each running Railmind gets to exit after the close request.
!define CLOSE_WAIT_MS 20000
; One per logon session is the most there can be; far more means they restart.
!define MAX_CLOSE_ROUNDS 64

!define EXIT_CANCELLED 1
!define EXIT_FAILED 2
!define EXIT_STILL_RUNNING 3
!define EXIT_FILES 4
!define EXIT_NOT_ADMIN 5

Name "${PRODUCT}"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
ManifestSupportedOS all
SetCompressor /SOLID lzma
InstallDir "${PROGRAM_FILES}\${PRODUCT}"
; An upgrade goes into the folder of the earlier install. NSIS reads this
; before .onInit, in the view of the installer's own bitness, the one used.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${RAILMIND_VERSION4}"
VIFileVersion "${RAILMIND_VERSION4}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "Railmind setup"
VIAddVersionKey /LANG=0 "FileVersion" "${RAILMIND_VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${RAILMIND_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Railmind developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Var Window
Var ProcessId
Var Process
Var Deadline
Var Waited
Var Rounds

; Ends every running Railmind through its close request (WM_USER with 'U' to
; each window of class TMainForm, caption "Railmind"), one at a time, and
; waits for its process to exit. Leaves 0 on the stack when none runs any
; more, 1 when one did not exit in time (then nothing else was done) or
; Railmind windows keep coming back.
!macro CLOSE_RAILMIND PREFIX
Function ${PREFIX}CloseRailmind
  StrCpy $Rounds 0
  next:
    IntOp $Rounds $Rounds + 1
    ${If} $Rounds > ${MAX_CLOSE_ROUNDS}
      Push 1
      Return
    ${EndIf}
    FindWindow $Window "TMainForm" "Railmind"
    ${If} $Window == 0
      Push 0
      Return
    ${EndIf}
    DetailPrint "Asking the running Railmind to close"
    System::Call "user32::GetWindowThreadProcessId(p $Window, *i 0 r0)"
    StrCpy $ProcessId $0
    ; SYNCHRONIZE: enough to wait for the exit.
    System::Call "kernel32::OpenProcess(i 0x00100000, i 0, i $ProcessId) p .s"
    Pop $Process
    System::Call "user32::PostMessageW(p $Window, i ${WM_USER}, p 0x55, p 0) i"
    ${If} $Process P<> 0
      System::Call "kernel32::WaitForSingleObject(p $Process, i ${CLOSE_WAIT_MS}) i .s"
      Pop $Waited
      System::Call "kernel32::CloseHandle(p $Process)"
      ${If} $Waited == 0
        Goto next
      ${EndIf}
    ${Else}
      ; The process cannot be opened: its window going away is all we can see.
      System::Call "kernel32::GetTickCount() i .s"
      Pop $Deadline
      IntOp $Deadline $Deadline + ${CLOSE_WAIT_MS}
      ${Do}
        System::Call "user32::IsWindow(p $Window) i .s"
        Pop $Waited
        ${If} $Waited == 0
          Sleep 500
          Goto next
        ${EndIf}
        Sleep 100
        System::Call "kernel32::GetTickCount() i .s"
        Pop $Waited
        IntOp $Waited $Waited - $Deadline
      ${LoopUntil} $Waited >= 0
    ${EndIf}
    Push 1
FunctionEnd

; Closes every running Railmind or gives up with EXIT_STILL_RUNNING. With a
; user present it offers to try again.
Function ${PREFIX}EndRunningRailmind
  retry:
    Call ${PREFIX}CloseRailmind
    Pop $0
    ${If} $0 == 0
      Return
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
      "Railmind is running and did not close within 20 seconds when asked to.$\r$\n$\r$\nEnd it (for example by signing out the user who runs it), then choose Retry. Cancel stops here and leaves the installed files as they are." \
      /SD IDCANCEL IDRETRY retry
    DetailPrint "Railmind is still running; nothing was changed."
    SetErrorLevel ${EXIT_STILL_RUNNING}
    Abort "Railmind is still running; nothing was changed."
FunctionEnd

Function ${PREFIX}RequireAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    MessageBox MB_OK|MB_ICONSTOP "Railmind setup needs administrator rights." /SD IDOK
    SetErrorLevel ${EXIT_NOT_ADMIN}
    Quit
  ${EndIf}
FunctionEnd
!macroend
!insertmacro CLOSE_RAILMIND ""
!insertmacro CLOSE_RAILMIND "un."

Function .onInit
  SetShellVarContext all
  SetRegView ${REG_VIEW}
  Call RequireAdmin
FunctionEnd

Function .onUserAbort
  SetErrorLevel ${EXIT_CANCELLED}
FunctionEnd

Section "Railmind"
  SetDetailsPrint both
  Call EndRunningRailmind

  ; The new exe is written beside the old one first, so that a failed write
  ; leaves the installed program as it was.
  SetOverwrite on
  CreateDirectory "$INSTDIR"
  SetOutPath "$INSTDIR"
  ; Also the exit code when the user chooses Abort on a write error.
  SetErrorLevel ${EXIT_FILES}
  ClearErrors
  File "/oname=Railmind.exe.new" "${RAILMIND_EXE}"
  ${If} ${Errors}
    Delete "$INSTDIR\Railmind.exe.new"
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not write $INSTDIR\Railmind.exe.new."
  ${EndIf}
  ClearErrors
  Delete "$INSTDIR\Railmind.exe"
  ${If} ${FileExists} "$INSTDIR\Railmind.exe"
    Delete "$INSTDIR\Railmind.exe.new"
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not replace $INSTDIR\Railmind.exe: it is in use."
  ${EndIf}
  Rename "$INSTDIR\Railmind.exe.new" "$INSTDIR\Railmind.exe"
  ${If} ${Errors}
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not put $INSTDIR\Railmind.exe in place."
  ${EndIf}
  SetErrorLevel 0
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ; Start at logon for every user.
  WriteRegStr HKLM "${RUN_KEY}" "Railmind" '"$INSTDIR\Railmind.exe"'
  !insertmacro REGISTER_EVENT_SOURCE

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${RAILMIND_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Railmind.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/NOSTART" $1
  ${If} ${Errors}
    Exec '"$INSTDIR\Railmind.exe"'
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext all
  SetRegView ${REG_VIEW}
  Call un.RequireAdmin
FunctionEnd

Function un.onUserAbort
  SetErrorLevel ${EXIT_CANCELLED}
FunctionEnd

Section "Uninstall"
  SetDetailsPrint both
  Call un.EndRunningRailmind

  Delete "$INSTDIR\Railmind.exe"
  ${If} ${FileExists} "$INSTDIR\Railmind.exe"
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not remove $INSTDIR\Railmind.exe: it is in use."
  ${EndIf}
  Delete "$INSTDIR\Railmind.exe.new"

  DeleteRegValue HKLM "${RUN_KEY}" "Railmind"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro UNREGISTER_EVENT_SOURCE

  ; The profiles are the machine's data: removed only when asked for.
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEPROFILES" $1
  ${IfNot} ${Errors}
    RMDir /r "$APPDATA\${PROFILE_FOLDER}"
  ${EndIf}

  Delete "$INSTDIR\Uninstall.exe"
  ; Not recursive: files someone else put here stay, and so does the folder.
  RMDir "$INSTDIR"
SectionEnd
