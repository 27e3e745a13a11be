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
;   setup:      /S silent, /NOSTART do not start Railmind at the end, /D=folder,
;               /SETTLE=N the settle check after resume (Settle.nsh)
;               /CARRY=1 carry the settings across unannounced sleeps (Carry.nsh)
;               /NOTIFY=1 a notice when a sleep did not go well (Notify.nsh)
;   uninstall:  /S silent, /REMOVEPROFILES also remove the profiles Railmind
;               wrote (never through a link or junction); HKLM\Software\Railmind
;               is always removed
;
; Exit codes (setup and uninstaller alike)
;   0  done
;   1  cancelled by the user
;   2  stopped by a failure not listed below (among them an install folder
;      refused: see "The install folder and the folders above it"; or one
;      whose permissions could not be set)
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
!include "${__FILEDIR__}\Options.nsh"
!include "${__FILEDIR__}\Settle.nsh"
!include "${__FILEDIR__}\Carry.nsh"
!include "${__FILEDIR__}\Notify.nsh"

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
!define FILE_LIST_DIRECTORY 0x1
!define READ_CONTROL 0x20000
; READ_CONTROL | WRITE_DAC | WRITE_OWNER
!define CHANGE_SECURITY 0xE0000

Var FolderHandle
Var FolderProblem

; Opens folder $R0 with access $R1, sharing read and write but not delete:
; while it is held nobody can rename, move or remove it, so its path keeps
; naming this very folder. Windows checks a new open's sharing only against
; opens that hold data or delete access (an open with attribute or security
; rights alone pins nothing), so the hold always includes
; FILE_LIST_DIRECTORY. An open made earlier with delete access makes the
; hold fail (a sharing violation) instead. Leaves the handle in
; $FolderHandle when it is a real folder; otherwise 0 there and the reason
; in $FolderProblem.
!macro HOLD_REAL_FOLDER PREFIX
Function ${PREFIX}HoldRealFolder
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $FolderHandle 0
  StrCpy $FolderProblem ""
  IntOp $R2 $R1 | ${FILE_READ_ATTRIBUTES}
  IntOp $R2 $R2 | ${FILE_LIST_DIRECTORY}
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

; ---------------------------------------------------------------------------
; The install folder and the folders above it. Railmind.exe runs at every
; logon of every account, so no other account may be able to put another
; folder in place of the install folder: no folder on its path may be a link
; or junction, belong to an account other than the administrators, the
; system or the owner of the Windows folder (TrustedInstaller), or let
; another account rename or remove the folder below it (or itself, or change
; its permissions). The program files folders and a new
; folder at the root of the system drive pass; a folder that an ordinary user
; made, or one that inherits ordinary users' right to modify (a folder that
; an administrator made at the root of a drive), does not. Every folder on
; the path is held (HoldRealFolder) from its check until the files are in
; place, so the path keeps naming the folders checked.
;
; A new install folder, and any missing folder above it, is made with its
; final permissions in the same call, so it is never open to anyone else for
; a moment. One that is there already is taken only when it is Railmind's
; own earlier install: owned by the administrators or the system, holding
; nothing but files that setup writes.

; Rights that no other account may have on a folder of the path: DELETE,
; WRITE_DAC, WRITE_OWNER, GENERIC_ALL, and FILE_DELETE_CHILD (over the next
; folder of the path). A root cannot be removed, so DELETE does not count
; there.
!define PATH_FOLDER_RIGHTS 0x100D0040
!define PATH_ROOT_RIGHTS 0x100C0040
; The names setup writes into the install folder, between bars; besides
; them only the exes moved aside (Railmind.exe.N.old).
!define INSTALLED_NAMES "|Railmind.exe|Railmind.exe.new|Uninstall.exe|railmind-ctl.exe|"
!define OWNER_SECURITY_INFORMATION 1
!define OWNER_AND_DACL 5
!define INHERIT_ONLY_ACE 0x8
!define ERROR_ALREADY_EXISTS 183
!define DIRECTORY_OR_REPARSE_POINT 0x410

Var HeldFolders      ; handles of the folders of the path that are held
Var HeldCount        ; how many folders of the path, from the root, are held
Var InstallFolder    ; handle of the install folder, 0 while not held
Var InstallFolderNew ; 1 when this run made the install folder
Var MakeMissing      ; 1 once missing folders of the path may be made
Var SystemOwner      ; the owner of the Windows folder (0 when unknown)
Var SidTrusted       ; TrustedSid's answer
Var RightsProblem    ; CheckOnlyTrustedChange's answer

; The box says why; then setup ends (exit code 2), as the silent run does.
!macro REFUSE_INSTALL_FOLDER TEXT
  DetailPrint "${TEXT} Nothing was installed."
  SetErrorLevel ${EXIT_FAILED}
  MessageBox MB_OK|MB_ICONSTOP "${TEXT}$\r$\n$\r$\nChoose another folder." /SD IDOK
  Quit
!macroend

; The owner of the Windows folder: TrustedInstaller (or the administrators),
; which also owns the program files folders. Where the system keeps no owners
; (Wine), it is the one account every file is reported to belong to. The
; descriptor it lies in is kept for the whole run.
Function ReadSystemOwner
  StrCpy $SystemOwner 0
  StrCpy $0 $WINDIR
  System::Call "advapi32::GetNamedSecurityInfoW(w r0, i ${SE_FILE_OBJECT}, i ${OWNER_SECURITY_INFORMATION}, *p .r1, p 0, p 0, p 0, *p .r2) i .r3"
  ${If} $3 = 0
    StrCpy $SystemOwner $1
  ${EndIf}
FunctionEnd

; $SidTrusted: 1 when the SID at $1 is the administrators', the system's or
; the owner of the Windows folder, else 0.
Function TrustedSid
  StrCpy $SidTrusted 1
  System::Call "advapi32::IsWellKnownSid(p r1, i 26) i .r2" ; WinBuiltinAdministratorsSid
  ${If} $2 <> 0
    Return
  ${EndIf}
  System::Call "advapi32::IsWellKnownSid(p r1, i 22) i .r2" ; WinLocalSystemSid
  ${If} $2 <> 0
    Return
  ${EndIf}
  ${If} $SystemOwner P<> 0
    System::Call "advapi32::EqualSid(p r1, p $SystemOwner) i .r2"
    ${If} $2 <> 0
      Return
    ${EndIf}
  ${EndIf}
  StrCpy $SidTrusted 0
FunctionEnd

; $3: the account of the SID at $1 by name, else the SID as text.
Function AccountText
  System::Call "advapi32::LookupAccountSidW(p 0, p r1, w .r3, *i ${NSIS_MAX_STRLEN}, w .r4, *i ${NSIS_MAX_STRLEN}, *i .r2) i .r0"
  ${If} $0 <> 0
  ${AndIf} $3 != ""
    Return
  ${EndIf}
  StrCpy $3 "an unknown account"
  System::Call "advapi32::ConvertSidToStringSidW(p r1, *p .r4) i .r0"
  ${If} $0 <> 0
    System::Call "*$4(&w${NSIS_MAX_STRLEN} .r3)"
    System::Call "kernel32::LocalFree(p r4)"
  ${EndIf}
FunctionEnd

; Whether only trusted accounts (TrustedSid) own the folder held as $5 and
; hold any of the rights $6 on it. $RightsProblem: "" when so, else why not.
; Entries that deny, and entries only for what is made inside, do not count.
Function CheckOnlyTrustedChange
  StrCpy $RightsProblem ""
  System::Call "advapi32::GetSecurityInfo(p r5, i ${SE_FILE_OBJECT}, i ${OWNER_AND_DACL}, *p .r1, p 0, *p .r8, p 0, *p .r9) i .r0"
  ${If} $0 <> 0
    StrCpy $RightsProblem "its permissions cannot be read (error $0)"
    Return
  ${EndIf}
  Call TrustedSid
  ${If} $SidTrusted = 0
    Call AccountText
    StrCpy $RightsProblem "it belongs to $3"
    Goto done
  ${EndIf}
  ${If} $8 P= 0
    StrCpy $RightsProblem "it has no access control list, so everyone has every right"
    Goto done
  ${EndIf}
  System::Alloc 12 ; ACL_SIZE_INFORMATION, AceCount first
  Pop $2
  System::Call "advapi32::GetAclInformation(p r8, p r2, i 12, i 2) i .r0" ; AclSizeInformation
  System::Call "*$2(i .r7)"
  System::Free $2
  ${If} $0 = 0
    StrCpy $RightsProblem "its permissions cannot be read"
    Goto done
  ${EndIf}
  ${DoWhile} $7 > 0
    IntOp $7 $7 - 1
    System::Call "advapi32::GetAce(p r8, i r7, *p .r2) i .r0"
    ${If} $0 = 0
      StrCpy $RightsProblem "its permissions cannot be read"
      Goto done
    ${EndIf}
    ; ACE_HEADER (type, flags, size), then the access mask, then the SID.
    System::Call "*$2(i .r0, i .r3)"
    IntOp $4 $0 >> 8
    IntOp $4 $4 & ${INHERIT_ONLY_ACE}
    IntOp $0 $0 & 0xFF
    IntOp $3 $3 & $6
    ${If} $3 = 0
    ${OrIf} $4 <> 0
      ${Continue}
    ${EndIf}
    ${If} $0 = 5  ; ACCESS_ALLOWED_OBJECT_ACE
    ${OrIf} $0 = 11 ; ACCESS_ALLOWED_CALLBACK_OBJECT_ACE
      StrCpy $RightsProblem "an entry of an unusual kind grants them"
      Goto done
    ${EndIf}
    ${If} $0 <> 0 ; ACCESS_ALLOWED_ACE
    ${AndIf} $0 <> 9 ; ACCESS_ALLOWED_CALLBACK_ACE
      ${Continue}
    ${EndIf}
    IntPtrOp $1 $2 + 8
    ; CREATOR OWNER, CREATOR GROUP and OWNER RIGHTS grant nothing to
    ; another account here (the owner is a trusted one).
    System::Call "advapi32::IsWellKnownSid(p r1, i 3) i .r0"
    System::Call "advapi32::IsWellKnownSid(p r1, i 4) i .r4"
    IntOp $0 $0 | $4
    System::Call "advapi32::IsWellKnownSid(p r1, i 71) i .r4"
    IntOp $0 $0 | $4
    ${If} $0 <> 0
      ${Continue}
    ${EndIf}
    Call TrustedSid
    ${If} $SidTrusted = 0
      Call AccountText
      StrCpy $RightsProblem "$3 may"
      Goto done
    ${EndIf}
  ${Loop}
  done:
  System::Call "kernel32::LocalFree(p r9)"
FunctionEnd

; $5: 1 when $1 is a name that setup writes into the install folder.
Function InstalledName
  StrCpy $5 1
  StrCpy $2 "|$1|"
  StrLen $3 $2
  StrLen $4 "${INSTALLED_NAMES}"
  IntOp $4 $4 - $3
  ${DoWhile} $4 >= 0
    StrCpy $6 "${INSTALLED_NAMES}" $3 $4
    ${If} $6 == $2
      Return
    ${EndIf}
    IntOp $4 $4 - 1
  ${Loop}
  StrCpy $2 $1 13
  StrCpy $3 $1 "" -4
  ${If} $2 == "Railmind.exe."
  ${AndIf} $3 == ".old"
    Return
  ${EndIf}
  StrCpy $5 0
FunctionEnd

; $8: "" when the install folder holds nothing but files that setup writes,
; else the first other name in it.
Function ForeignEntry
  StrCpy $8 ""
  ClearErrors
  FindFirst $0 $1 "$INSTDIR\*"
  ${DoWhile} $1 != ""
    ${If} $1 != "."
    ${AndIf} $1 != ".."
      StrCpy $2 "$INSTDIR\$1"
      System::Call "kernel32::GetFileAttributesW(w r2) i .r3"
      IntOp $4 $3 & ${DIRECTORY_OR_REPARSE_POINT}
      ${If} $3 = -1
      ${OrIf} $4 <> 0
        StrCpy $8 $1
        ${ExitDo}
      ${EndIf}
      Call InstalledName
      ${If} $5 = 0
        StrCpy $8 $1
        ${ExitDo}
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  ClearErrors
FunctionEnd

; Refuses an install folder that is not Railmind's own earlier install.
Function CheckEarlierInstall
  System::Call "advapi32::GetSecurityInfo(p $InstallFolder, i ${SE_FILE_OBJECT}, i ${OWNER_SECURITY_INFORMATION}, *p .r1, p 0, p 0, p 0, *p .r9) i .r0"
  ${If} $0 <> 0
    !insertmacro REFUSE_INSTALL_FOLDER "The owner of the install folder $INSTDIR cannot be read (error $0)."
  ${EndIf}
  Call TrustedSid
  ${If} $SidTrusted = 0
    Call AccountText
  ${EndIf}
  System::Call "kernel32::LocalFree(p r9)"
  ${If} $SidTrusted = 0
    !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR already exists and belongs to $3, not to the administrators or the system. Railmind goes only into a new folder or into its own earlier install."
  ${EndIf}
  Call ForeignEntry
  ${If} $8 != ""
    !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR already holds $8, which is not Railmind's. Railmind goes only into a new folder or into its own earlier install."
  ${EndIf}
FunctionEnd

; Makes folder $R0 with the install folder's permissions in the one call.
; $0: 0 when made, else the Windows error code (183: it exists).
Function MakeSecureFolder
  StrCpy $1 "${INSTALL_FOLDER_SECURITY}"
  System::Call "advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w r1, i 1, *p .r2, p 0) i .r0 ?e"
  Pop $3
  ${If} $0 = 0
    StrCpy $0 $3
    Return
  ${EndIf}
  ; SECURITY_ATTRIBUTES: length, descriptor, no inheritable handle
!ifdef RAILMIND_X64
  System::Call "*(i 24, i 0, p r2, i 0, i 0) p .r4"
!else
  System::Call "*(i 12, p r2, i 0) p .r4"
!endif
  System::Call "kernel32::CreateDirectoryW(w R0, p r4) i .r0 ?e"
  Pop $3
  ${If} $0 <> 0
    StrCpy $0 0
  ${Else}
    StrCpy $0 $3
  ${EndIf}
  System::Free $4
  System::Call "kernel32::LocalFree(p r2)"
FunctionEnd

; Holds folder $R0 of the install path (the install folder when $R7 = $R9,
; the root when $R8 = 0) and checks it; refuses the path when it fails. $R6
; is "missing" when the folder is missing and may not be made yet.
Function HoldPathFolder
  StrCpy $R6 ""
  ${If} $R7 >= $R9
    IntOp $R1 ${CHANGE_SECURITY} | ${READ_CONTROL}
  ${Else}
    StrCpy $R1 ${READ_CONTROL}
  ${EndIf}
  Call HoldRealFolder
  ${If} $FolderProblem == "missing"
    ${If} $MakeMissing <> 1
      StrCpy $R6 "missing"
      Return
    ${EndIf}
    Call MakeSecureFolder
    ${If} $0 = 0
      ${If} $R7 >= $R9
        StrCpy $InstallFolderNew 1
      ${EndIf}
    ${ElseIf} $0 <> ${ERROR_ALREADY_EXISTS}
      !insertmacro REFUSE_INSTALL_FOLDER "The folder $R0 could not be made (error $0)."
    ${EndIf}
    Call HoldRealFolder
  ${EndIf}
  ${If} $FolderHandle P= 0
    ${If} $R7 >= $R9
      !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR is $FolderProblem."
    ${Else}
      !insertmacro REFUSE_INSTALL_FOLDER "The folder $R0, on the install folder's path, is $FolderProblem."
    ${EndIf}
  ${EndIf}
  StrCpy $HeldFolders "$HeldFolders $FolderHandle"
  ${If} $R7 >= $R9
    StrCpy $InstallFolder $FolderHandle
    ${If} $InstallFolderNew <> 1
      Call CheckEarlierInstall
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $5 $FolderHandle
  ${If} $R8 = 0
    StrCpy $6 ${PATH_ROOT_RIGHTS}
  ${Else}
    StrCpy $6 ${PATH_FOLDER_RIGHTS}
  ${EndIf}
  Call CheckOnlyTrustedChange
  ${If} $RightsProblem != ""
    !insertmacro REFUSE_INSTALL_FOLDER "Accounts other than the administrators can rename or remove $R0 or change its permissions ($RightsProblem), so they could put another folder in place of the install folder $INSTDIR. Install into the program files folder, or into a folder that only administrators can change."
  ${EndIf}
FunctionEnd

; Walks the install path from the root of its drive down to the install
; folder, holding and checking each folder (HoldPathFolder). Before
; $MakeMissing is 1 it stops at the first missing folder and changes
; nothing; called again, it goes on from there and makes what is missing.
Function HoldInstallPath
  StrLen $R9 $INSTDIR
  StrCpy $R1 $INSTDIR 1 1
  StrCpy $R2 $INSTDIR 1 2
  ${If} $R1 != ":"
  ${OrIf} $R2 != "\"
  ${OrIf} $R9 < 4
    !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR is not a full path on a drive (such as C:\Tools\Railmind)."
  ${EndIf}
  StrCpy $R8 0 ; folders of the path so far
  StrCpy $R7 3 ; length of the path of the current folder: the root first
  ${Do}
    StrCpy $R0 $INSTDIR $R7
    ${If} $R8 >= $HeldCount
      Call HoldPathFolder
      ${If} $R6 == "missing"
        Return
      ${EndIf}
      IntOp $HeldCount $HeldCount + 1
    ${EndIf}
    IntOp $R8 $R8 + 1
    ${If} $R7 >= $R9
      ${ExitDo}
    ${EndIf}
    ; The next name runs from after the separator to the next one.
    ${If} $R8 = 1
      StrCpy $R6 3
    ${Else}
      IntOp $R6 $R7 + 1
    ${EndIf}
    StrCpy $R7 $R6
    ${Do}
      StrCpy $R2 $INSTDIR 1 $R7
      ${If} $R2 == "\"
      ${OrIf} $R2 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R7 $R7 + 1
    ${Loop}
    IntOp $R3 $R7 - $R6
    StrCpy $R2 $INSTDIR $R3 $R6
    ${If} $R2 == ""
    ${OrIf} $R2 == "."
    ${OrIf} $R2 == ".."
      !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR is not a full path on a drive (such as C:\Tools\Railmind)."
    ${EndIf}
  ${Loop}
FunctionEnd

; Lets go of the folders of the install path.
Function ReleaseInstallPath
  StrCpy $1 ""
  StrLen $2 $HeldFolders
  StrCpy $3 0
  ${DoWhile} $3 <= $2
    StrCpy $4 $HeldFolders 1 $3
    ${If} $4 == " "
    ${OrIf} $4 == ""
      ${If} $1 != ""
        System::Call "kernel32::CloseHandle(p r1)"
        StrCpy $1 ""
      ${EndIf}
    ${Else}
      StrCpy $1 "$1$4"
    ${EndIf}
    IntOp $3 $3 + 1
  ${Loop}
  StrCpy $HeldFolders ""
  StrCpy $HeldCount 0
  StrCpy $InstallFolder 0
FunctionEnd

; Makes what is missing of the install path, holds it all, and sets the
; install folder's permissions through its handle (again, for an earlier
; install); refuses a folder that someone else filled meanwhile.
Function SecureInstallFolder
  StrCpy $MakeMissing 1
  Call HoldInstallPath
  ${If} $InstallFolderNew <> 1
    StrCpy $R0 $InstallFolder
    StrCpy $R1 "${INSTALL_FOLDER_SECURITY}"
    StrCpy $R2 "handle"
    Call SetExplicitSecurity
    ${If} $SecurityError <> 0
      SetErrorLevel ${EXIT_FAILED}
      Abort "Could not set the permissions of $INSTDIR (error $SecurityError); nothing was installed."
    ${EndIf}
    Call ForeignEntry
    ${If} $8 != ""
      !insertmacro REFUSE_INSTALL_FOLDER "The install folder $INSTDIR already holds $8, which is not Railmind's. Railmind goes only into a new folder or into its own earlier install."
    ${EndIf}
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
; writer's temporary files, in Default), and nothing is done in or through a
; link or junction. Both folders are held (HoldRealFolder) from before the
; running Railmind is closed until their files are gone, so that neither can
; be swapped for a link meanwhile; then Default and the profile folder go,
; each only when empty.
Var ProfileFolder
Var DefaultFolder

Function un.HoldProfileFolders
  StrCpy $DefaultFolder 0
  StrCpy $R0 "$APPDATA\${PROFILE_FOLDER}"
  StrCpy $R1 0
  Call un.HoldRealFolder
  StrCpy $ProfileFolder $FolderHandle
  ${If} $ProfileFolder P= 0
    ${If} $FolderProblem != "missing"
      DetailPrint "Profiles kept: $R0 is $FolderProblem."
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $R0 "$APPDATA\${PROFILE_FOLDER}\Default"
  Call un.HoldRealFolder
  StrCpy $DefaultFolder $FolderHandle
  ${If} $DefaultFolder P= 0
  ${AndIf} $FolderProblem != "missing"
    DetailPrint "Profiles kept: $R0 is $FolderProblem."
  ${EndIf}
FunctionEnd

Function un.RemoveProfiles
  ${If} $ProfileFolder P= 0
    Return
  ${EndIf}
  ${If} $DefaultFolder P<> 0
    StrCpy $R0 "$APPDATA\${PROFILE_FOLDER}\Default"
    Delete "$R0\Default.oc"
    Delete "$R0\RatioDefault.oc"
    Delete "$R0\Default.oc.*-*.tmp"
    Delete "$R0\RatioDefault.oc.*-*.tmp"
    System::Call "kernel32::CloseHandle(p $DefaultFolder)"
    ; Not recursive, and a link in its place would lose only the link.
    RMDir "$R0"
  ${EndIf}
  System::Call "kernel32::CloseHandle(p $ProfileFolder)"
  RMDir "$APPDATA\${PROFILE_FOLDER}"
  ClearErrors
FunctionEnd

Function .onInit
  SetShellVarContext all
  SetRegView ${REG_VIEW}
  Call RequireAdmin
  StrCpy $HeldCount 0
  StrCpy $InstallFolder 0
  StrCpy $InstallFolderNew 0
  StrCpy $MakeMissing 0
  Call ReadNotifyOption
  Call ReadSystemOwner
  Call ReadSettleOption
  Call ReadCarryOption
FunctionEnd

Function .onUserAbort
  SetErrorLevel ${EXIT_CANCELLED}
FunctionEnd

Section "Railmind"
  SetDetailsPrint both
  ; The install path is checked and held before anything is changed.
  Call HoldInstallPath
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
  !insertmacro APPLY_NOTIFY_OPTION
  !insertmacro REGISTER_EVENT_SOURCE
  !insertmacro APPLY_SETTLE_OPTION
  !insertmacro APPLY_CARRY_OPTION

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
  Call ReleaseInstallPath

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
  ; The profiles are the machine's data: removed only when asked for.
  StrCpy $ProfileFolder 0
  ${un.GetParameters} $0
  ClearErrors
  ${un.GetOptions} $0 "/REMOVEPROFILES" $1
  ${IfNot} ${Errors}
    Call un.HoldProfileFolders
  ${EndIf}
  Call un.EndRunningRailmind

  Call un.RemoveExe

  DeleteRegValue HKLM "${RUN_KEY}" "Railmind"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro UNREGISTER_EVENT_SOURCE
  !insertmacro REMOVE_RAILMIND_KEY

  Call un.RemoveProfiles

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
