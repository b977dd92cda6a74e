; The setup package: copies the program files into Program Files, lets the program prepare the
; machine ("/INSTALL"), and leaves an uninstaller that undoes both ("/UNINSTALL" first).
;
;   makensis -DVERSION=1.0.0.0 -DTRAY_EXE=<path> -DDESK_DLL=<path> -DOUTFILE=<path> Quilmo.nsi
;
; Per-machine, elevated, 64-bit. "/S" installs and uninstalls silently.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION
  !define VERSION "1.0.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "QuilmoSetup.exe"
!endif
!define PRODUCT "Corvelle"
!define PUBLISHER "Quilmo"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Quilmo"
!define TRAY "QuilmoTray64.exe"
!define DESK "QuilmoDesk64.dll"
!define FOLDER_SDDL "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

!include "LogicLib.nsh"
!include "x64.nsh"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An earlier installation's folder wins, so an upgrade replaces the files where they are.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; A program file still loaded somewhere (the deskband inside Explorer) cannot be overwritten;
; moved aside as its ".old" leftover, which the program deletes at its next start.
!macro MoveAsideIfLocked NAME OLDNAME
  Delete "$INSTDIR\${NAME}"
  ${If} ${FileExists} "$INSTDIR\${NAME}"
    Delete "$INSTDIR\${OLDNAME}"
    Rename "$INSTDIR\${NAME}" "$INSTDIR\${OLDNAME}"
  ${EndIf}
!macroend

; Started as the user who runs the setup, not elevated: Explorer starts programs handed to it with
; its own (the user's) rights. Wine's explorer browses instead of starting, and every Wine process
; runs with full rights anyway, so there the program is started directly.
Function StartTrayForUser
  ClearErrors
  EnumRegKey $0 HKLM "Software\Wine" 0
  ${If} ${Errors}
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\${TRAY}"'
  ${Else}
    Exec '"$INSTDIR\${TRAY}"'
  ${EndIf}
FunctionEnd

; Before any file lands there, whatever folder was chosen: one outside Program Files would otherwise
; inherit rights that let any user replace the program (which runs elevated during updates) or
; plant a DLL beside it. Administrators become the owner (an owner may rewrite any DACL), then the
; folder gets a protected DACL: SYSTEM and Administrators full control, Users read and execute.
Function ProtectInstallFolder
  CreateDirectory "$INSTDIR"
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_SDDL}", i 1, *p .r1, p 0) i .r0'
  ${If} $0 <> 0
    ; OWNER_SECURITY_INFORMATION, then DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
    System::Call 'advapi32::SetFileSecurityW(w "$INSTDIR", i 0x00000001, p r1) i .r0'
    System::Call 'advapi32::SetFileSecurityW(w "$INSTDIR", i 0x80000004, p r1) i .r0'
    System::Call 'kernel32::LocalFree(p r1)'
  ${EndIf}
FunctionEnd

Section "Install"
  Call ProtectInstallFolder

  ; An upgrade: every running instance quits before its files are replaced.
  ${If} ${FileExists} "$INSTDIR\${TRAY}"
    ExecWait '"$INSTDIR\${TRAY}" /STOP'
    Sleep 3000
  ${EndIf}

  SetOutPath "$INSTDIR"
  !insertmacro MoveAsideIfLocked "${TRAY}" "QuilmoTray64.old.exe"
  !insertmacro MoveAsideIfLocked "${DESK}" "QuilmoDesk64.old.dll"
  File "/oname=${TRAY}" "${TRAY_EXE}"
  File "/oname=${DESK}" "${DESK_DLL}"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortCut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\${TRAY}" "" "$INSTDIR\${TRAY}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\${TRAY}",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; The program prepares the machine: settings keys, folder rights, the Run value, the deskband.
  ExecWait '"$INSTDIR\${TRAY}" /INSTALL'

  Call StartTrayForUser
SectionEnd

Section "Uninstall"
  SetOutPath "$INSTDIR"
  ${If} ${FileExists} "$INSTDIR\${TRAY}"
    ExecWait '"$INSTDIR\${TRAY}" /UNINSTALL'
  ${EndIf}
  SetOutPath "$TEMP"

  ; The deskband may still be loaded by Explorer until it lets go of it; then it goes at restart.
  Delete /REBOOTOK "$INSTDIR\${TRAY}"
  Delete /REBOOTOK "$INSTDIR\${DESK}"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir /REBOOTOK "$INSTDIR"

  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
