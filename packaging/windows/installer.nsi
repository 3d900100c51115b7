; The Blue Knight installer: the game's folder under Program Files, a
; Start-menu shortcut, an uninstaller and its entry in the system's list of
; programs; the licence first, the game's icon on both. Silent with /S.
;   makensis -DVERSION=1.0.0 -DVERSION4=1.0.0.0 -DSTAGE=folder -DOUTFILE=setup.exe
;            -DICON=blueknight.ico -DGAME_MUTEX=name -DWINDOW_CLASS=class installer.nsi
; A running game holds the named mutex GAME_MUTEX: the installer and the
; uninstaller ask to close it (and send its window the close) right before
; they touch its files, so that a game started while a page showed is asked
; about too; silent, they end with status 2 instead. The installer also asks
; when it starts, before the player has chosen anything; the uninstaller
; only once its confirmation is given, so that Cancel there leaves the game
; alone.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include WinMessages.nsh
!include FileFunc.nsh

!define APP "Blue Knight"
!define PUBLISHER "The Blue Knight developers"
!define UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\BlueKnight"
; The status of a run that stopped because the game is running.
!define STATUS_GAME_RUNNING 2

Name "${APP}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "Software\BlueKnight" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
LicenseData "${STAGE}\LICENSE.txt"
LicenseText "${APP} is free software under the MIT licence:" "I &Agree"
; The installer's version resource (Explorer's Properties, Details).
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${APP} installer"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "MIT licence, ${PUBLISHER}"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; closeRunningGame: returns when no game runs. While one does: silent, the
; run ends with STATUS_GAME_RUNNING; otherwise the player is asked, and OK
; sends the game's window the close and waits up to 5 s for it to end
; (then asks again if it still runs), Cancel ends the run as cancelled.
!macro CloseRunningGame un
Function ${un}closeRunningGame
  ${Do}
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${GAME_MUTEX}") p .r0'
    ${If} $0 P= 0
      Return
    ${EndIf}
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} ${Silent}
      SetErrorLevel ${STATUS_GAME_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION \
      "${APP} is running. Choose OK to close the game and go on, or Cancel to stop here." \
      IDOK close
    SetErrorLevel 1
    Quit
  close:
    FindWindow $1 "${WINDOW_CLASS}"
    ${If} $1 <> 0
      SendMessage $1 ${WM_CLOSE} 0 0 /TIMEOUT=2000
    ${EndIf}
    StrCpy $2 0
    ${Do}
      Sleep 100
      IntOp $2 $2 + 1
      System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${GAME_MUTEX}") p .r0'
      ${If} $0 P= 0
        ${ExitDo}
      ${EndIf}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${LoopUntil} $2 >= 50
  ${Loop}
FunctionEnd
!macroend
!insertmacro CloseRunningGame ""
!insertmacro CloseRunningGame "un."

Function .onInit
  SetRegView 64
  Call closeRunningGame
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Blue Knight"
  ; Again: a game may have been started while the pages showed.
  Call closeRunningGame
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The shortcut starts the game in its own folder, where its files are.
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortcut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\blueknight.exe"
  WriteRegStr HKLM "Software\BlueKnight" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayName" "${APP}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINST_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINST_KEY}" "DisplayIcon" "$INSTDIR\blueknight.exe"
  WriteRegStr HKLM "${UNINST_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINST_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINST_KEY}" "NoRepair" 1
  ; The size the list of programs shows, in KB: what is in the folder now.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINST_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Call un.closeRunningGame
  SetShellVarContext all
  Delete "$SMPROGRAMS\${APP}\${APP}.lnk"
  RMDir "$SMPROGRAMS\${APP}"
  ; Only what the installer put there.
  Delete "$INSTDIR\blueknight.exe"
  Delete "$INSTDIR\blueknight-sim.exe"
  Delete "$INSTDIR\*.bmp"
  Delete "$INSTDIR\*.wav"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE*"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINST_KEY}"
  DeleteRegKey HKLM "Software\BlueKnight"
SectionEnd
