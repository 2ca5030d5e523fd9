; The installer of Лампомер 1 for Windows, made by scripts/build-windows with Debian's nsis.
; Defined by the caller: VERSION, FOLDER (the finished program folder), UNINSTALL_FILES (the
; Delete and RMDir lines for exactly the files in FOLDER), SIZE_KB (the folder's size, for the
; installed-programs list), ICON and OUTFILE.
; A 64-bit installer for the 64-bit programs.
Target amd64-unicode
SetCompressor /SOLID lzma

!define NAME "Лампомер 1"
!define PUBLISHER "Lampomer team"
!define DESCRIPTION "Проверка летного состава на скорость реакции"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Lampomer1"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
Icon "${ICON}"
UninstallIcon "${ICON}"
BrandingText "${NAME} ${VERSION}"

; Russian first: where neither language is the user's, .onInit chooses.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\Russian.nlf"
LoadLanguageFile "${NSISDIR}\Contrib\Language files\English.nlf"

LangString RUNNING ${LANG_RUSSIAN} "Лампомер 1 ещё работает. Закройте программу и нажмите «Повтор»."
LangString RUNNING ${LANG_ENGLISH} "Лампомер 1 is still running. Close the program, then press Retry."

; The version information of setup.exe, which the uninstaller it writes carries too.
VIProductVersion "${VERSION}.0.0"
VIFileVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "${DESCRIPTION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "Comments" "Установка и удаление программы ${NAME}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "© ${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Russian where the user's Windows speaks Russian or a language of the countries where Russian
; is commonly read; English elsewhere.
!macro CHOOSE_LANGUAGE
  System::Call 'kernel32::GetUserDefaultUILanguage() i .r0'
  IntOp $0 $0 & 0x3FF
  StrCpy $LANGUAGE ${LANG_ENGLISH}
  ; ru, uk, be, kk, ky, uz, tg, tt, ba, sah
  IntCmp $0 0x19 russian
  IntCmp $0 0x22 russian
  IntCmp $0 0x23 russian
  IntCmp $0 0x3F russian
  IntCmp $0 0x40 russian
  IntCmp $0 0x43 russian
  IntCmp $0 0x28 russian
  IntCmp $0 0x44 russian
  IntCmp $0 0x6D russian
  IntCmp $0 0x85 russian
  Goto chosen
russian:
  StrCpy $LANGUAGE ${LANG_RUSSIAN}
chosen:
!macroend

; A program file of the folder that Windows holds open (a copy of either program or its
; watcher runs) cannot be opened for writing. Asks to close it; silent, waits for its end.
!macro PROBE FILE
  IfFileExists "${FILE}" 0 +5
  ClearErrors
  FileOpen $0 "${FILE}" a
  IfErrors busy
  FileClose $0
!macroend
!macro WAIT_FOR_PROGRAMS un
Function ${un}waitForPrograms
check:
  !insertmacro PROBE "$INSTDIR\Лампомер 1(3-4).exe"
  !insertmacro PROBE "$INSTDIR\Лампомер 1(9-16).exe"
  !insertmacro PROBE "$INSTDIR\lampomer-watch.exe"
  Return
busy:
  IfSilent 0 +3
  Sleep 500
  Goto check
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(RUNNING)" IDRETRY check
  Quit
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAMS ""
!insertmacro WAIT_FOR_PROGRAMS "un."

Function .onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro CHOOSE_LANGUAGE
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
  !insertmacro CHOOSE_LANGUAGE
FunctionEnd

Section
  Call waitForPrograms
  SetOutPath "$INSTDIR"
  ; The programs find the tones beside them.
  File /r "${FOLDER}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateDirectory "$SMPROGRAMS\${NAME}"
  CreateShortcut "$SMPROGRAMS\${NAME}\${NAME} (4 на 3).lnk" "$INSTDIR\Лампомер 1(3-4).exe"
  CreateShortcut "$SMPROGRAMS\${NAME}\${NAME} (16 на 9).lnk" "$INSTDIR\Лампомер 1(9-16).exe"
  CreateShortcut "$SMPROGRAMS\${NAME}\Удалить ${NAME}.lnk" "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Лампомер 1(3-4).exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Call un.waitForPrograms
  Delete "$SMPROGRAMS\${NAME}\${NAME} (4 на 3).lnk"
  Delete "$SMPROGRAMS\${NAME}\${NAME} (16 на 9).lnk"
  Delete "$SMPROGRAMS\${NAME}\Удалить ${NAME}.lnk"
  RMDir "$SMPROGRAMS\${NAME}"
!include "${UNINSTALL_FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
