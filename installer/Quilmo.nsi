; The setup package: copies the program files into Program Files, lets the program prepare the
; machine ("/INSTALL"), and leaves an uninstaller that undoes both ("/UNINSTALL" first).
;
;   makensis -DVERSION=1.0.0.0 -DTRAY_EXE=<path> -DDESK_DLL=<path> -DPREPARE_EXE=<path> -DOUTFILE=<path> Quilmo.nsi
;
; Per-machine, elevated, 64-bit. "/S" installs and uninstalls silently; "/D=<folder>" picks the
; folder. A silent install that cannot be done ends with a non-zero exit code (10 and up: the
; folder step's result; 2: the folder step could not run).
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
!define PREPARE "QuilmoPrepareFolder.exe"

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

Page directory "" "" DirectoryLeave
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

; Every running copy quits before its files go: the setup signals the stop event itself instead of
; starting the program file that is there, which is the old one, from a folder not yet checked.
; Without the event no copy runs (each one holds it open), and there is nothing to wait for.
Function StopRunningCopies
  ; EVENT_MODIFY_STATE
  System::Call 'kernel32::OpenEventW(i 0x2, i 0, w "Global\Quilmo_APP_STOP") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::SetEvent(p r0)'
    System::Call 'kernel32::CloseHandle(p r0)'
    ; A copy looks at the event every half second.
    Sleep 3000
  ${EndIf}
FunctionEnd

; $R9 = 1 when the chosen folder holds the installation that is being upgraded.
Function IsEarlierInstallation
  StrCpy $R9 0
  ReadRegStr $R8 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $R8 != ""
  ${AndIf} $R8 == $INSTDIR
    StrCpy $R9 1
  ${EndIf}
FunctionEnd

; Emptying a folder that already holds files deletes them: asked before, when setup runs with its
; pages. A folder with an earlier installation in it is not asked about.
Function DirectoryLeave
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    Return
  ${EndIf}
  Call IsEarlierInstallation
  ${If} $R9 == 1
    Return
  ${EndIf}
  FindFirst $R0 $R1 "$INSTDIR\*.*"
  ${Do}
    ${If} $R1 != "."
    ${AndIf} $R1 != ".."
      ${ExitDo}
    ${EndIf}
    FindNext $R0 $R1
  ${LoopUntil} $R1 == ""
  FindClose $R0
  ${If} $R1 != ""
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "$INSTDIR already holds files.$\r$\n$\r$\nSetup deletes everything in it before it installs ${PRODUCT} there." /SD IDOK IDOK +2
    Abort
  ${EndIf}
FunctionEnd

; Before any file lands there, whatever folder was chosen: a folder that a standard user made (any
; folder outside Program Files may be one) would let them plant a DLL beside the program, which
; runs elevated, or swap the program itself. The package's own step (it runs from the package's
; temporary folder, never from the chosen one) checks the folders above, and makes the folder new
; with a DACL that only administrators can change, or empties and re-makes the one that is there.
; Nothing is installed when that fails.
Function PrepareInstallFolder
  Call IsEarlierInstallation
  StrCpy $R0 ""
  ${If} $R9 == 1
    StrCpy $R0 "/EARLIER "
  ${EndIf}
  InitPluginsDir
  SetOutPath "$PLUGINSDIR"
  File "/oname=$PLUGINSDIR\${PREPARE}" "${PREPARE_EXE}"
  ClearErrors
  ExecWait '"$PLUGINSDIR\${PREPARE}" $R0"$INSTDIR"' $0
  ${If} ${Errors}
    StrCpy $0 2
  ${EndIf}
  Delete "$PLUGINSDIR\${PREPARE}"
  ${If} $0 == 0
    Return
  ${EndIf}
  ${Switch} $0
    ${Case} 11
      StrCpy $1 "$INSTDIR cannot hold ${PRODUCT}: choose a folder of its own on a local drive, not a drive or a folder of Windows."
      ${Break}
    ${Case} 12
      StrCpy $1 "A folder above $INSTDIR can be changed by users who are not administrators, so the programs installed there could be replaced."
      ${Break}
    ${Case} 13
      StrCpy $1 "$INSTDIR, or a folder above it, is a link to another place."
      ${Break}
    ${Case} 14
      StrCpy $1 "$INSTDIR, or a file in it, is in use by another program."
      ${Break}
    ${Case} 15
      StrCpy $1 "The permissions of $INSTDIR could not be set so that only administrators can change it."
      ${Break}
    ${Case} 16
      StrCpy $1 "What $INSTDIR already holds could not all be removed."
      ${Break}
    ${Case} 17
      StrCpy $1 "$INSTDIR could not be created."
      ${Break}
    ${Default}
      StrCpy $1 "Setup could not prepare $INSTDIR (error $0)."
      ${Break}
  ${EndSwitch}
  MessageBox MB_OK|MB_ICONSTOP "$1$\r$\n$\r$\nNothing was installed. Choose another folder, such as $PROGRAMFILES64\${PRODUCT}." /SD IDOK
  SetErrorLevel $0
  Abort
FunctionEnd

Section "Install"
  Call StopRunningCopies
  Call PrepareInstallFolder

  SetOutPath "$INSTDIR"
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
