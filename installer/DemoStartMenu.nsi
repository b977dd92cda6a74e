; A Start menu like a used machine's, for the demo prefix: a few dozen shortcuts in folders, for
; all users and for the current user, some with localized display names given by desktop.ini.
;
;   makensis -DOUTFILE=<path> DemoStartMenu.nsi      then run the result with /S
Unicode true
Target amd64-unicode
RequestExecutionLevel admin
SilentInstall silent
!ifndef OUTFILE
  !define OUTFILE "DemoStartMenu.exe"
!endif
Name "Demo Start menu"
OutFile "${OUTFILE}"

!define SYS "$WINDIR\system32"

; A shortcut FOLDER\NAME.lnk to TARGET.
!macro Link FOLDER NAME TARGET
  CreateDirectory "${FOLDER}"
  CreateShortCut "${FOLDER}\${NAME}.lnk" "${TARGET}"
!macroend

; Starts a desktop.ini in FOLDER (UTF-16 with byte-order mark, as Explorer writes it) whose folder
; shows as DISPLAY; follow with !insertmacro LocalName lines and close with EndIni. The folder is
; marked read-only, as Explorer marks a customized folder: a system folder is never listed.
!macro BeginIni FOLDER DISPLAY
  FileOpen $9 "${FOLDER}\desktop.ini" w
  FileWriteUTF16LE /BOM $9 "[.ShellClassInfo]$\r$\nLocalizedResourceName=${DISPLAY}$\r$\n[LocalizedFileNames]$\r$\n"
!macroend
!macro LocalName FILE DISPLAY
  FileWriteUTF16LE $9 "${FILE}=${DISPLAY}$\r$\n"
!macroend
!macro EndIni FOLDER
  FileClose $9
  SetFileAttributes "${FOLDER}\desktop.ini" HIDDEN|SYSTEM
  SetFileAttributes "${FOLDER}" READONLY
!macroend

Section
  ; Every target is a program this Wine has, so each row shows the icon Explorer would show: its
  ; own, or the generic program icon for the few that have none.
  SetShellVarContext all
  !insertmacro Link "$SMPROGRAMS\Accessories" "Notepad" "$WINDIR\notepad.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "WordPad" "$PROGRAMFILES64\Windows NT\Accessories\wordpad.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "Command Prompt" "${SYS}\cmd.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "File Manager" "${SYS}\winefile.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "Clock" "${SYS}\clock.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "Sticky Notes" "$WINDIR\notepad.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories" "Windows Media Player" "$PROGRAMFILES64\Windows Media Player\wmplayer.exe"
  !insertmacro Link "$SMPROGRAMS\System Tools" "Command Prompt" "${SYS}\cmd.exe"
  !insertmacro Link "$SMPROGRAMS" "Internet Explorer" "$PROGRAMFILES64\Internet Explorer\iexplore.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories\System Tools" "Task Manager" "${SYS}\taskmgr.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories\System Tools" "Registry Editor" "$WINDIR\regedit.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories\System Tools" "Control Panel" "${SYS}\control.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories\System Tools" "Uninstall Programs" "${SYS}\uninstaller.exe"
  !insertmacro Link "$SMPROGRAMS\Accessories\System Tools" "Wine Configuration" "${SYS}\winecfg.exe"
  !insertmacro Link "$SMPROGRAMS\Games" "Minesweeper" "${SYS}\winemine.exe"
  !insertmacro Link "$SMPROGRAMS\Internet" "Internet Explorer" "$PROGRAMFILES64\Internet Explorer\iexplore.exe"
  !insertmacro Link "$SMPROGRAMS\Office Suite" "Writer" "$PROGRAMFILES64\Windows NT\Accessories\wordpad.exe"
  !insertmacro Link "$SMPROGRAMS\Office Suite" "Spreadsheet" "$WINDIR\notepad.exe"
  !insertmacro Link "$SMPROGRAMS\Office Suite" "Presentation" "$PROGRAMFILES64\Windows NT\Accessories\wordpad.exe"
  !insertmacro Link "$SMPROGRAMS\Office Suite\Tools" "Language Settings" "${SYS}\control.exe"
  !insertmacro Link "$SMPROGRAMS\Media Player" "Media Player" "$PROGRAMFILES64\Windows Media Player\wmplayer.exe"
  !insertmacro Link "$SMPROGRAMS\Maintenance" "Disk Cleanup" "${SYS}\cmd.exe"
  !insertmacro Link "$SMPROGRAMS\Maintenance" "Files" "${SYS}\winefile.exe"
  !insertmacro Link "$SMPROGRAMS" "Explorer" "$WINDIR\explorer.exe"
  !insertmacro Link "$SMPROGRAMS" "Notepad" "$WINDIR\notepad.exe"

  ; Localized names, as a German system shows its Start menu.
  !insertmacro BeginIni "$SMPROGRAMS\Accessories" "Zubehör"
  !insertmacro LocalName "File Manager.lnk" "Dateimanager"
  !insertmacro LocalName "Command Prompt.lnk" "Eingabeaufforderung"
  !insertmacro LocalName "Clock.lnk" "Uhr"
  !insertmacro EndIni "$SMPROGRAMS\Accessories"
  !insertmacro BeginIni "$SMPROGRAMS\Accessories\System Tools" "Systemprogramme"
  !insertmacro LocalName "Task Manager.lnk" "Task-Manager"
  !insertmacro LocalName "Control Panel.lnk" "Systemsteuerung"
  !insertmacro EndIni "$SMPROGRAMS\Accessories\System Tools"
  !insertmacro BeginIni "$SMPROGRAMS\Games" "Spiele"
  !insertmacro LocalName "Minesweeper.lnk" "Minensuche"
  !insertmacro EndIni "$SMPROGRAMS\Games"

  SetShellVarContext current
  !insertmacro Link "$SMPROGRAMS\Developer Tools" "Terminal" "${SYS}\cmd.exe"
  !insertmacro Link "$SMPROGRAMS\Developer Tools" "Editor" "$WINDIR\notepad.exe"
  !insertmacro Link "$SMPROGRAMS\Developer Tools" "Registry" "$WINDIR\regedit.exe"
  !insertmacro Link "$SMPROGRAMS\Developer Tools\Debugging" "Process List" "${SYS}\taskmgr.exe"
  !insertmacro Link "$SMPROGRAMS\Music" "Music Player" "$PROGRAMFILES64\Windows Media Player\wmplayer.exe"
  !insertmacro Link "$SMPROGRAMS" "Internet Browser" "$PROGRAMFILES64\Internet Explorer\iexplore.exe"
  !insertmacro Link "$SMPROGRAMS" "Minesweeper" "${SYS}\winemine.exe"
  !insertmacro BeginIni "$SMPROGRAMS\Developer Tools" "Entwicklerwerkzeuge"
  !insertmacro LocalName "Terminal.lnk" "Konsole"
  !insertmacro EndIni "$SMPROGRAMS\Developer Tools"
SectionEnd
