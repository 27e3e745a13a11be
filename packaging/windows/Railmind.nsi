; Railmind setup: a per-machine install of Railmind.exe that starts it at
; logon for every user, lists it among the installed programs and puts an
; uninstaller beside it. Built by the windows preset (target
; railmind-installer); see README.md here for what it does on each path.
;
;   makensis -DRAILMIND_EXE=<Railmind.exe> -DRAILMIND_CTL_EXE=<railmind-ctl.exe> -DRAILMIND_VERSION_NSH=<version .nsh>
;            -DOUTFILE=<setup.exe> [-DRAILMIND_X64] [-DUNINSTALLER_COPY=<file>]
;            [-DRAILMIND_SIGN=<command that signs the file after it>] Railmind.nsi
;
; RAILMIND_X64 builds the same installer around the 64-bit build, for test
; machines that run only 64-bit Windows programs; it uses the 64-bit program
; files folder and the 64-bit registry view throughout. The product is the
; 32-bit installer (32-bit program files folder, 32-bit registry view).
;
; Command line
;   setup:      /S silent, /NOSTART do not start Railmind at the end, /D=folder
;   uninstall:  /S silent, /REMOVEPROFILES also remove the profiles Railmind
;               wrote (never through a link or junction)
;
; Exit codes (setup and uninstaller alike)
;   0  done
;   1  cancelled by the user
;   2  stopped by a failure not listed below (among them an install folder
;      that is a link or junction, or whose permissions could not be set)
;   3  a running Railmind did not exit within 20 s of the close request;
;      nothing was replaced or removed
;   4  a file of the install folder could not be written, replaced or removed;
;      the files already there are left as they were
;   5  not run with administrator rights
;   3010  done; Railmind still runs in another logon session from the old
;      file, which was renamed aside and is removed at the next restart
; Run without _?= the uninstaller copies itself to the temporary folder and
; returns 0 at once; "Uninstall.exe /S _?=<folder>" waits and returns the code.

!include "${RAILMIND_VERSION_NSH}"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "${__FILEDIR__}\EventSource.nsh"

; Release builds: no file times of the build machine in the setup program.
; When the build signs, the uninstaller is signed before it is packed and the
; setup program once it is made; UNINSTALLER_COPY keeps the uninstaller.
SetDateSave off
!ifdef RAILMIND_SIGN
  !uninstfinalize '${RAILMIND_SIGN} "%1"' = 0
  !finalize '${RAILMIND_SIGN} "%1"' = 0
!endif
!ifdef UNINSTALLER_COPY
  !uninstfinalize 'cp "%1" "${UNINSTALLER_COPY}"' = 0
!endif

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
; The conventional "done, restart required" (ERROR_SUCCESS_REBOOT_REQUIRED).
!define EXIT_RESTART_NEEDED 3010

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

; ---------------------------------------------------------------------------
; Real folders. Ordinary users may create folders where the profiles live
; (under ProgramData) and, for a new folder at the root of a drive, where
; Railmind is installed; there a link or junction can stand in for a folder.
; Setup never sets permissions, writes or deletes through one.

!define FILE_ATTRIBUTE_DIRECTORY 0x10
!define FILE_ATTRIBUTE_REPARSE_POINT 0x400
; FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT: a folder is
; opened as itself, a link or junction as the link, never as its target.
!define OPEN_FOLDER_ITSELF 0x02200000
!define FILE_READ_ATTRIBUTES 0x80
; READ_CONTROL | WRITE_DAC | WRITE_OWNER
!define CHANGE_SECURITY 0xE0000

Var FolderHandle
Var FolderProblem

; Opens folder $R0 with access $R1, sharing read and write but not delete:
; while it is held nobody can rename, move or remove it, so its path keeps
; naming this very folder. Leaves the handle in $FolderHandle when it is a
; real folder; otherwise 0 there and the reason in $FolderProblem.
!macro HOLD_REAL_FOLDER PREFIX
Function ${PREFIX}HoldRealFolder
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $FolderHandle 0
  StrCpy $FolderProblem ""
  IntOp $R2 $R1 | ${FILE_READ_ATTRIBUTES}
  System::Call "kernel32::CreateFileW(w R0, i R2, i 3, p 0, i 3, i ${OPEN_FOLDER_ITSELF}, p 0) p .R2 ?e"
  Pop $R3
  ${If} $R2 P= -1
    ${If} $R3 = 2
    ${OrIf} $R3 = 3
      StrCpy $FolderProblem "missing"
    ${Else}
      StrCpy $FolderProblem "not readable (error $R3)"
    ${EndIf}
    Goto done
  ${EndIf}
  ; Both the handle's and the path's word: Windows shows a link opened as
  ; itself either way, some file systems only by the path.
  System::Alloc 52 ; BY_HANDLE_FILE_INFORMATION, dwFileAttributes first
  Pop $R3
  System::Call "kernel32::GetFileInformationByHandle(p R2, p R3)"
  System::Call "*$R3(i .R4)"
  System::Free $R3
  System::Call "kernel32::GetFileAttributesW(w R0) i .R5"
  IntOp $R3 $R4 | $R5
  IntOp $R3 $R3 & ${FILE_ATTRIBUTE_REPARSE_POINT}
  IntOp $R4 $R4 & $R5
  IntOp $R4 $R4 & ${FILE_ATTRIBUTE_DIRECTORY}
  ${If} $R5 = -1
    StrCpy $FolderProblem "not readable"
  ${ElseIf} $R3 <> 0
    StrCpy $FolderProblem "a link or junction"
  ${ElseIf} $R4 = 0
    StrCpy $FolderProblem "not a folder"
  ${Else}
    StrCpy $FolderHandle $R2
    Goto done
  ${EndIf}
  System::Call "kernel32::CloseHandle(p R2)"
  done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd
!macroend
!insertmacro HOLD_REAL_FOLDER ""
!insertmacro HOLD_REAL_FOLDER "un."

; ---------------------------------------------------------------------------
; Explicit permissions. Railmind.exe runs at every logon of every account,
; so only administrators and the system may change what is in its folder,
; whatever folder was chosen and whatever its parent grants: owner
; Administrators, a protected DACL (nothing inherited from above),
; Administrators and SYSTEM full control, Users read and execute, inherited
; by everything in the folder. 0x1200A9 is FILE_GENERIC_READ |
; FILE_GENERIC_EXECUTE.
!define INSTALL_FOLDER_SECURITY "O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
; The same on each file setup puts there: a file that was there before keeps
; its own permissions when it is written over.
!define INSTALLED_FILE_SECURITY "O:BAD:PAI(A;;FA;;;BA)(A;;FA;;;SY)(A;;0x1200a9;;;BU)"
; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
; PROTECTED_DACL_SECURITY_INFORMATION
!define OWNER_AND_PROTECTED_DACL 0x80000005
!define SE_FILE_OBJECT 1

Var SecurityError

; Sets the owner and DACL of the SDDL text $R1 on $R0: an open handle when
; $R2 is "handle", else a path. $SecurityError is 0 when done, else the
; Windows error code.
Function SetExplicitSecurity
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  System::Call "advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w R1, i 1, *p .R3, p 0) i .R4 ?e"
  Pop $R5
  ${If} $R4 = 0
    StrCpy $SecurityError $R5
    Goto done
  ${EndIf}
  System::Call "advapi32::GetSecurityDescriptorOwner(p R3, *p .R4, *i .R6)"
  System::Call "advapi32::GetSecurityDescriptorDacl(p R3, *i .R6, *p .R5, *i .R6)"
  ; Either call also hands the folder's inheritable entries on to what is
  ; already in it.
  ${If} $R2 == "handle"
    System::Call "advapi32::SetSecurityInfo(p R0, i ${SE_FILE_OBJECT}, i ${OWNER_AND_PROTECTED_DACL}, p R4, p 0, p R5, p 0) i .R6"
  ${Else}
    System::Call "advapi32::SetNamedSecurityInfoW(w R0, i ${SE_FILE_OBJECT}, i ${OWNER_AND_PROTECTED_DACL}, p R4, p 0, p R5, p 0) i .R6"
  ${EndIf}
  StrCpy $SecurityError $R6
  System::Call "kernel32::LocalFree(p R3)"
  done:
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
FunctionEnd

; Makes the install folder, refuses one that is a link or junction, and sets
; its permissions through a handle to the folder itself.
Function SecureInstallFolder
  CreateDirectory "$INSTDIR"
  StrCpy $R0 "$INSTDIR"
  StrCpy $R1 ${CHANGE_SECURITY}
  Call HoldRealFolder
  ${If} $FolderHandle P= 0
    SetErrorLevel ${EXIT_FAILED}
    MessageBox MB_OK|MB_ICONSTOP "The install folder $INSTDIR is $FolderProblem. Choose another folder." /SD IDOK
    Abort "The install folder $INSTDIR is $FolderProblem; nothing was installed."
  ${EndIf}
  StrCpy $R0 $FolderHandle
  StrCpy $R1 "${INSTALL_FOLDER_SECURITY}"
  StrCpy $R2 "handle"
  Call SetExplicitSecurity
  System::Call "kernel32::CloseHandle(p $FolderHandle)"
  ${If} $SecurityError <> 0
    SetErrorLevel ${EXIT_FAILED}
    Abort "Could not set the permissions of $INSTDIR (error $SecurityError); nothing was installed."
  ${EndIf}
FunctionEnd

; Gives file $R0 the installed files' permissions, or stops with exit code 4
; (after RollBackExe).
Function SecureInstalledFile
  StrCpy $R1 "${INSTALLED_FILE_SECURITY}"
  StrCpy $R2 "path"
  Call SetExplicitSecurity
  ${If} $SecurityError <> 0
    Delete "$INSTDIR\Railmind.exe.new"
    Call RollBackExe
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not set the permissions of $R0 (error $SecurityError)."
  ${EndIf}
FunctionEnd

; ---------------------------------------------------------------------------
; Replacing Railmind.exe. A running image can be renamed though not deleted,
; and the close request reaches only this session's Railmind; one running in
; another logon session keeps the exe in use. So the old exe is moved aside
; first, the new one put in its place, and the old one removed; when it is
; still in use it goes at the next restart (delete-on-reboot, which sets the
; reboot flag). Any failure after the move puts the old one back.

Var ExeAside ; where the replaced exe now is; "" when there was none

; A free numbered name beside Railmind.exe for an exe moved aside, in $R0
; ("" when there is none): one of an earlier upgrade may still be in use.
; Those no longer in use go first.
!macro ASIDE_NAME PREFIX
Function ${PREFIX}FreeAsideName
  Push $R1
  Delete "$INSTDIR\Railmind.exe.*.old"
  StrCpy $R1 1
  ${Do}
    StrCpy $R0 "$INSTDIR\Railmind.exe.$R1.old"
    ${IfNot} ${FileExists} "$R0"
      Goto done
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${LoopUntil} $R1 > 99
  StrCpy $R0 ""
  done:
  ClearErrors
  Pop $R1
FunctionEnd
!macroend
!insertmacro ASIDE_NAME ""
!insertmacro ASIDE_NAME "un."

; Puts the old exe back in place after a failure.
Function RollBackExe
  ${If} $ExeAside != ""
    Delete "$INSTDIR\Railmind.exe"
    ClearErrors
    Rename "$ExeAside" "$INSTDIR\Railmind.exe"
    ${If} ${Errors}
      DetailPrint "Could not move $ExeAside back to $INSTDIR\Railmind.exe."
    ${EndIf}
    StrCpy $ExeAside ""
  ${EndIf}
FunctionEnd

; Writes the new exe beside the old one, moves the old one aside and puts
; the new one in place; stops with exit code 4, the old exe in place, when
; any step fails.
Function PlaceNewExe
  StrCpy $ExeAside ""
  ; Also the exit code when the user chooses Abort on a write error.
  SetErrorLevel ${EXIT_FILES}
  ; Written anew: a file left there keeps its permissions when written over.
  Delete "$INSTDIR\Railmind.exe.new"
  ClearErrors
  File "/oname=Railmind.exe.new" "${RAILMIND_EXE}"
  ${If} ${Errors}
    Delete "$INSTDIR\Railmind.exe.new"
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not write $INSTDIR\Railmind.exe.new."
  ${EndIf}
  StrCpy $R0 "$INSTDIR\Railmind.exe.new"
  Call SecureInstalledFile
  ${If} ${FileExists} "$INSTDIR\Railmind.exe"
    Call FreeAsideName
    ClearErrors
    ${If} $R0 != ""
      Rename "$INSTDIR\Railmind.exe" "$R0"
    ${Else}
      SetErrors
    ${EndIf}
    ${If} ${Errors}
      Delete "$INSTDIR\Railmind.exe.new"
      SetErrorLevel ${EXIT_FILES}
      Abort "Could not move $INSTDIR\Railmind.exe aside."
    ${EndIf}
    StrCpy $ExeAside "$R0"
  ${EndIf}
  ClearErrors
  Rename "$INSTDIR\Railmind.exe.new" "$INSTDIR\Railmind.exe"
  ${If} ${Errors}
    Call RollBackExe
    Delete "$INSTDIR\Railmind.exe.new"
    SetErrorLevel ${EXIT_FILES}
    Abort "Could not put $INSTDIR\Railmind.exe in place; the earlier one stays."
  ${EndIf}
  SetErrorLevel 0
FunctionEnd

; Removes the exe moved aside, at the next restart when it is still in use.
Function DropOldExe
  ${If} $ExeAside != ""
    Delete /REBOOTOK "$ExeAside"
    ${If} ${RebootFlag}
      DetailPrint "Railmind still runs from $ExeAside in another session; the file goes at the next restart."
    ${EndIf}
    StrCpy $ExeAside ""
  ${EndIf}
FunctionEnd

; Removes Railmind.exe; when another session still runs it, moves it aside
; (so that an install before the restart finds the name free) and removes it
; at the next restart. Stops with exit code 4 when it can do neither.
Function un.RemoveExe
  Delete "$INSTDIR\Railmind.exe"
  ${If} ${FileExists} "$INSTDIR\Railmind.exe"
    Call un.FreeAsideName
    ClearErrors
    ${If} $R0 != ""
      Rename "$INSTDIR\Railmind.exe" "$R0"
    ${Else}
      SetErrors
    ${EndIf}
    ${If} ${Errors}
      SetErrorLevel ${EXIT_FILES}
      Abort "Could not remove $INSTDIR\Railmind.exe: it is in use."
    ${EndIf}
    Delete /REBOOTOK "$R0"
    DetailPrint "Railmind still runs from $R0 in another session; the file goes at the next restart."
  ${EndIf}
  ; Those of earlier upgrades that still run go at the next restart too.
  Delete /REBOOTOK "$INSTDIR\Railmind.exe.*.old"
  Delete "$INSTDIR\Railmind.exe.new"
FunctionEnd

; The end of a run that left a file in use for the next restart.
!macro RESTART_NOTE PREFIX TEXT
Function ${PREFIX}NoteRestart
  ${If} ${RebootFlag}
    SetErrorLevel ${EXIT_RESTART_NEEDED}
    MessageBox MB_OK|MB_ICONINFORMATION "${TEXT}" /SD IDOK
  ${EndIf}
FunctionEnd
!macroend
!insertmacro RESTART_NOTE "" \
  "Railmind is updated.$\r$\n$\r$\nRailmind is still running in another user's session. That session keeps the earlier version until the user signs out; its file is removed at the next restart."
!insertmacro RESTART_NOTE "un." \
  "Railmind is removed.$\r$\n$\r$\nRailmind is still running in another user's session until the user signs out; its file is removed at the next restart."

; ---------------------------------------------------------------------------
; Starting Railmind at the end of setup. Setup runs elevated, maybe as SYSTEM
; (deployment tools) in session 0, and a program it starts directly keeps
; that token for its whole run. So Railmind is started only when setup runs
; in an interactive session and not as SYSTEM, and then with the token of
; the desktop shell, the signed-in user's own unelevated one
; (CreateProcessWithTokenW). Otherwise it starts at the next logon.

!ifdef RAILMIND_X64
  !define STARTUPINFO_SIZE 104
  !define PROCESS_INFORMATION_SIZE 24
!else
  !define STARTUPINFO_SIZE 68
  !define PROCESS_INFORMATION_SIZE 16
!endif
; TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
; TOKEN_ADJUST_SESSIONID: what a primary token for a new process needs.
!define PRIMARY_TOKEN_ACCESS 0x18B

; $R1: 1 when the token $R0 belongs to LocalSystem or cannot be read, else 0.
Function TokenIsSystem
  Push $R2
  Push $R3
  System::Alloc 256
  Pop $R2
  System::Call "advapi32::GetTokenInformation(p R0, i 1, p R2, i 256, *i .R3) i .R1" ; TokenUser
  ${If} $R1 <> 0
    System::Call "*$R2(p .R3)"
    System::Call "advapi32::IsWellKnownSid(p R3, i 22) i .R1" ; WinLocalSystemSid
    ${If} $R1 <> 0
      StrCpy $R1 1
    ${EndIf}
  ${Else}
    StrCpy $R1 1
  ${EndIf}
  System::Free $R2
  Pop $R3
  Pop $R2
FunctionEnd

; $R9: why setup is not where a user works ("" when it is).
Function NonInteractiveReason
  StrCpy $R9 ""
  System::Call "kernel32::GetCurrentProcess() p .R2"
  System::Call "advapi32::OpenProcessToken(p R2, i 8, *p .R0) i .R1"
  ${If} $R1 = 0
    StrCpy $R9 "cannot read its own token"
    Return
  ${EndIf}
  Call TokenIsSystem
  System::Call "kernel32::CloseHandle(p R0)"
  ${If} $R1 = 1
    StrCpy $R9 "runs as SYSTEM"
    Return
  ${EndIf}
  ; Session 0 holds the services and no user's desktop.
  System::Call "kernel32::GetCurrentProcessId() i .R2"
  System::Call "kernel32::ProcessIdToSessionId(i R2, *i .R3) i .R1"
  ${If} $R1 = 0
  ${OrIf} $R3 = 0
    StrCpy $R9 "runs in session 0"
    Return
  ${EndIf}
  ; A window station that users can see (WSF_VISIBLE): WinSta0.
  System::Call "user32::GetProcessWindowStation() p .R2"
  System::Alloc 12 ; USEROBJECTFLAGS
  Pop $R3
  System::Call "user32::GetUserObjectInformationW(p R2, i 1, p R3, i 12, *i .R4) i .R1" ; UOI_FLAGS
  System::Call "*$R3(i, i, i .R4)"
  System::Free $R3
  IntOp $R4 $R4 & 1
  ${If} $R1 = 0
  ${OrIf} $R4 = 0
    StrCpy $R9 "runs outside an interactive window station"
  ${EndIf}
FunctionEnd

Function StartRailmindAsShellUser
  Call NonInteractiveReason
  ${If} $R9 != ""
    DetailPrint "Railmind was not started: setup $R9. It starts at the next logon."
    Return
  ${EndIf}
  ; The desktop shell's process: the signed-in user, unelevated.
  StrCpy $R0 0
  System::Call "user32::GetShellWindow() p .R2"
  ${If} $R2 P<> 0
    System::Call "user32::GetWindowThreadProcessId(p R2, *i .R3)"
    ; PROCESS_QUERY_LIMITED_INFORMATION, TOKEN_DUPLICATE
    System::Call "kernel32::OpenProcess(i 0x1000, i 0, i R3) p .R2"
    ${If} $R2 P<> 0
      System::Call "advapi32::OpenProcessToken(p R2, i 2, *p .R4) i .R1"
      System::Call "kernel32::CloseHandle(p R2)"
      ${If} $R1 <> 0
        ; SecurityImpersonation, TokenPrimary
        System::Call "advapi32::DuplicateTokenEx(p R4, i ${PRIMARY_TOKEN_ACCESS}, p 0, i 2, i 1, *p .R0) i .R1"
        System::Call "kernel32::CloseHandle(p R4)"
        ${If} $R1 = 0
          StrCpy $R0 0
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $R0 P= 0
    DetailPrint "Railmind was not started: no desktop shell of a signed-in user was found. It starts at the next logon."
    Return
  ${EndIf}
  Call TokenIsSystem
  ${If} $R1 = 1
    System::Call "kernel32::CloseHandle(p R0)"
    DetailPrint "Railmind was not started: the desktop shell runs as SYSTEM. It starts at the next logon."
    Return
  ${EndIf}
  ; The user's own environment, not setup's.
  System::Call "userenv::CreateEnvironmentBlock(*p .R5, p R0, i 0) i .R1"
  ${If} $R1 = 0
    StrCpy $R5 0
  ${EndIf}
  System::Alloc ${STARTUPINFO_SIZE}
  Pop $R6
  System::Call "*$R6(i ${STARTUPINFO_SIZE})"
  System::Alloc ${PROCESS_INFORMATION_SIZE}
  Pop $R7
  StrCpy $R2 "$INSTDIR\Railmind.exe"
  StrCpy $R3 '"$INSTDIR\Railmind.exe"'
  StrCpy $R4 "$INSTDIR"
  ; CREATE_UNICODE_ENVIRONMENT
  System::Call "advapi32::CreateProcessWithTokenW(p R0, i 0, w R2, w R3, i 0x400, p R5, w R4, p R6, p R7) i .R1 ?e"
  Pop $R8
  ${If} $R1 <> 0
    System::Call "*$R7(p .R2, p .R3)"
    System::Call "kernel32::CloseHandle(p R2)"
    System::Call "kernel32::CloseHandle(p R3)"
    DetailPrint "Started Railmind as the signed-in user."
  ${Else}
    DetailPrint "Railmind was not started (error $R8). It starts at the next logon."
  ${EndIf}
  System::Free $R6
  System::Free $R7
  ${If} $R5 P<> 0
    System::Call "userenv::DestroyEnvironmentBlock(p R5)"
  ${EndIf}
  System::Call "kernel32::CloseHandle(p R0)"
FunctionEnd

; ---------------------------------------------------------------------------
; /REMOVEPROFILES. The profile folder lies under ProgramData, where ordinary
; users may create folders, and Railmind's own instances make it; a user may
; put a link or junction into it or in place of its Default folder. So only
; what Railmind writes goes (the two default profiles and the profile
; writer's temporary files, in Default), each folder held open while its
; files go so that it cannot be swapped for a link meanwhile; then Default
; and the profile folder, each only when empty. Nothing is done in or
; through a link or junction.
Var ProfileFolder
Var DefaultFolder

Function un.RemoveProfiles
  StrCpy $R0 "$APPDATA\${PROFILE_FOLDER}"
  StrCpy $R1 0
  Call un.HoldRealFolder
  ${If} $FolderHandle P= 0
    ${If} $FolderProblem != "missing"
      DetailPrint "Profiles kept: $R0 is $FolderProblem."
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $ProfileFolder $FolderHandle
  StrCpy $R0 "$APPDATA\${PROFILE_FOLDER}\Default"
  Call un.HoldRealFolder
  StrCpy $DefaultFolder $FolderHandle
  ${If} $DefaultFolder P<> 0
    Delete "$R0\Default.oc"
    Delete "$R0\RatioDefault.oc"
    Delete "$R0\Default.oc.*-*.tmp"
    Delete "$R0\RatioDefault.oc.*-*.tmp"
    System::Call "kernel32::CloseHandle(p $DefaultFolder)"
    ; Not recursive, and a link in its place would lose only the link.
    RMDir "$R0"
  ${ElseIf} $FolderProblem != "missing"
    DetailPrint "Profiles kept: $R0 is $FolderProblem."
  ${EndIf}
  System::Call "kernel32::CloseHandle(p $ProfileFolder)"
  RMDir "$APPDATA\${PROFILE_FOLDER}"
  ClearErrors
FunctionEnd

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

  Call SecureInstallFolder
  SetOverwrite on
  SetOutPath "$INSTDIR"
  Call PlaceNewExe

  SetErrorLevel ${EXIT_FILES}
  Delete "$INSTDIR\Uninstall.exe"
  ClearErrors
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  ${If} ${Errors}
    Call RollBackExe
    Abort "Could not write $INSTDIR\Uninstall.exe."
  ${EndIf}
  StrCpy $R0 "$INSTDIR\Uninstall.exe"
  Call SecureInstalledFile
  ; The tool that shows Railmind's status and makes a bug report: not
  ; running at logon, so it is written over in place.
  Delete "$INSTDIR\railmind-ctl.exe"
  ClearErrors
  File "/oname=railmind-ctl.exe" "${RAILMIND_CTL_EXE}"
  ${If} ${Errors}
    Call RollBackExe
    Abort "Could not write $INSTDIR\railmind-ctl.exe."
  ${EndIf}
  StrCpy $R0 "$INSTDIR\railmind-ctl.exe"
  Call SecureInstalledFile
  SetErrorLevel 0
  Call DropOldExe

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
    Call StartRailmindAsShellUser
  ${EndIf}
  Call NoteRestart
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

  Call un.RemoveExe

  DeleteRegValue HKLM "${RUN_KEY}" "Railmind"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro UNREGISTER_EVENT_SOURCE

  ; The profiles are the machine's data: removed only when asked for.
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEPROFILES" $1
  ${IfNot} ${Errors}
    Call un.RemoveProfiles
  ${EndIf}

  Delete "$INSTDIR\railmind-ctl.exe"
  Delete "$INSTDIR\Uninstall.exe"
  ; Not recursive: files someone else put here stay, and so does the folder.
  ; With a file left for the next restart, the folder goes after it.
  ${If} ${RebootFlag}
    RMDir /REBOOTOK "$INSTDIR"
  ${Else}
    RMDir "$INSTDIR"
  ${EndIf}
  Call un.NoteRestart
SectionEnd
