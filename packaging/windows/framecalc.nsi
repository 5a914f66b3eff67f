; The framecalc installer for 64-bit Windows, made by scripts/package-windows.sh:
;   makensis -DVERSION=... -DSTAGE=<unpacked program folder> -DICON=... -DOUTFILE=...
;            -DSETTINGS_TEMPLATE=<shop.toml> -DSETTINGS_HEAD=... -DSETTINGS_PRICES=...
;            -DSETTINGS_NAME_NOTE=... -DSETTINGS_NAME_UNSET=... framecalc.nsi
; Installs the program folder into Program Files, adds a Start-menu
; shortcut and registers the uninstaller with Windows.
;
; The shop's settings file is %ProgramData%\framecalc\shop.toml (nothing
; beside the program, where a file would win over it). Its contacts come
; from the installer's page or, in a silent install, from the options
;   /SITE=https://www.example.ru /SITENAME=www.example.ru
;   /MAILBOX=zakaz@example.ru "/PHONE=+7 (495) 123-45-67"
; all four or none, and with them, if the shop wants its own name in the
; answers instead of the built-in one, "/SHOPNAME=Рамки на Невском":
;   - none given and the file exists: it is kept as it is, with the
;     administrator's edits (a reinstall or an upgrade);
;   - none given and no file: the template with placeholder contacts and
;     the default prices (the programs say they are a demonstration);
;   - all four given: a new file with them (and shop_name if given; if
;     not, the template's commented shop_name line, so the file keeps the
;     built-in name and says how to set one) and the default prices; an
;     existing one is kept beside it as shop.toml.bak (or .bak2, ...).
; A silent install given some but not all four, or a name without them,
; installs nothing and exits with status 2. The uninstaller leaves the
; settings file.
; A 64-bit installer for the 64-bit program: it also runs where Windows (or
; Wine) has no 32-bit subsystem.
Target amd64-unicode
SetCompressor /SOLID lzma
!include MUI2.nsh
!include x64.nsh
!include LogicLib.nsh
!include nsDialogs.nsh

!define NAME "framecalc"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin
Icon "${ICON}"
UninstallIcon "${ICON}"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_DIRECTORY
Page custom ContactsPage ContactsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

; The four contacts and the shop's name, as given (empty: not given).
Var Site
Var SiteName
Var Mailbox
Var Phone
Var ShopName
Var SettingsFile
Var SiteField
Var SiteNameField
Var MailboxField
Var PhoneField
Var ShopNameField

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${NAME} работает только в 64-разрядной Windows."
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
    StrCpy $SettingsFile "$APPDATA\${NAME}\shop.toml"
    Call ReadOptions
    Call ContactsComplete
    Pop $0
    ${If} $0 == "some"
    ${AndIf} ${Silent}
        ; A deployment with a contact missing would install a shop that
        ; mails its orders nowhere, and a name alone would be lost on the
        ; placeholder contacts: nothing is installed.
        SetErrorLevel 2
        Quit
    ${EndIf}
FunctionEnd

; The contacts from the command line, split into arguments as every
; Windows program splits it, so that "/PHONE=+7 (495) 123-45-67" and
; /SITE=https://... arrive whole (${GetOptions} would end a value at its
; first slash or miss a quoted option).
Function ReadOptions
    System::Call 'kernel32::GetCommandLineW() p .r0'
    System::Call 'shell32::CommandLineToArgvW(p r0, *i .r1) p .r2'
    ${If} $2 P= 0
        Return
    ${EndIf}
    StrCpy $3 1
    ${DoWhile} $3 < $1
        IntPtrOp $4 $3 * ${NSIS_PTR_SIZE}
        IntPtrOp $4 $2 + $4
        System::Call '*$4(p .r5)'
        System::Call 'kernel32::lstrcpynW(w .r6, p r5, i ${NSIS_MAX_STRLEN})'
        ${If} $6 != ""
            StrCpy $7 $6 6
            StrCpy $8 $6 10
            StrCpy $9 $6 9
            StrCpy $0 $6 7
            StrCpy $R0 $6 10
            ${If} $7 == "/SITE="
                StrCpy $Site $6 "" 6
            ${ElseIf} $8 == "/SITENAME="
                StrCpy $SiteName $6 "" 10
            ${ElseIf} $9 == "/MAILBOX="
                StrCpy $Mailbox $6 "" 9
            ${ElseIf} $0 == "/PHONE="
                StrCpy $Phone $6 "" 7
            ${ElseIf} $R0 == "/SHOPNAME="
                StrCpy $ShopName $6 "" 10
            ${EndIf}
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    System::Call 'kernel32::LocalFree(p r2)'
FunctionEnd

; Pushes "all", "none" or "some": how many of the four contacts are given.
; The name is optional but goes with them: a name alone is "some".
Function ContactsComplete
    StrCpy $1 0
    ${IfThen} $Site != "" ${|} IntOp $1 $1 + 1 ${|}
    ${IfThen} $SiteName != "" ${|} IntOp $1 $1 + 1 ${|}
    ${IfThen} $Mailbox != "" ${|} IntOp $1 $1 + 1 ${|}
    ${IfThen} $Phone != "" ${|} IntOp $1 $1 + 1 ${|}
    ${If} $1 == 4
        Push "all"
    ${ElseIf} $1 == 0
    ${AndIf} $ShopName == ""
        Push "none"
    ${Else}
        Push "some"
    ${EndIf}
FunctionEnd

Function ContactsPage
    !insertmacro MUI_HEADER_TEXT "Контакты магазина" "Они попадут в ответы калькулятора и в письма с заказами."
    nsDialogs::Create 1018
    Pop $0
    ${If} $0 == error
        Abort
    ${EndIf}
    ${If} ${FileExists} $SettingsFile
        StrCpy $1 "Файл настроек уже есть: $SettingsFile. Оставьте поля пустыми, чтобы сохранить его вместе с ценами. Заполненные поля заменят его (цены станут обычными), прежний останется рядом как shop.toml.bak."
    ${Else}
        StrCpy $1 "Настройки будут записаны в $SettingsFile, цены в нём можно изменить потом. Если оставить поля пустыми, калькулятор будет работать как демонстрационный, пока контакты не заданы в этом файле."
    ${EndIf}
    ${NSD_CreateLabel} 0 0 100% 36u $1
    Pop $0
    ${NSD_CreateLabel} 0 42u 45% 12u "Адрес сайта (https://...):"
    Pop $0
    ${NSD_CreateText} 46% 40u 54% 12u $Site
    Pop $SiteField
    ${NSD_CreateLabel} 0 60u 45% 12u "Сайт, как он напечатан в ответе:"
    Pop $0
    ${NSD_CreateText} 46% 58u 54% 12u $SiteName
    Pop $SiteNameField
    ${NSD_CreateLabel} 0 78u 45% 12u "Почта для заказов:"
    Pop $0
    ${NSD_CreateText} 46% 76u 54% 12u $Mailbox
    Pop $MailboxField
    ${NSD_CreateLabel} 0 96u 45% 12u "Телефон для консультаций:"
    Pop $0
    ${NSD_CreateText} 46% 94u 54% 12u $Phone
    Pop $PhoneField
    ${NSD_CreateLabel} 0 114u 45% 12u "Название магазина (можно не писать):"
    Pop $0
    ${NSD_CreateText} 46% 112u 54% 12u $ShopName
    Pop $ShopNameField
    nsDialogs::Show
FunctionEnd

Function ContactsPageLeave
    ${NSD_GetText} $SiteField $Site
    ${NSD_GetText} $SiteNameField $SiteName
    ${NSD_GetText} $MailboxField $Mailbox
    ${NSD_GetText} $PhoneField $Phone
    ${NSD_GetText} $ShopNameField $ShopName
    Call ContactsComplete
    Pop $0
    ${If} $0 == "some"
        MessageBox MB_ICONEXCLAMATION "Заполните все четыре поля контактов или оставьте пустыми все поля."
        Abort
    ${EndIf}
FunctionEnd

; Escapes the text on the stack for a TOML string in double quotes.
Function TomlEscape
    Exch $0
    Push $1
    Push $2
    Push $3
    StrCpy $1 ""
    StrCpy $2 0
    ${Do}
        StrCpy $3 $0 1 $2
        ${IfThen} $3 == "" ${|} ${Break} ${|}
        ${If} $3 == "\"
            StrCpy $3 "\\"
        ${ElseIf} $3 == '"'
            StrCpy $3 '\"'
        ${EndIf}
        StrCpy $1 "$1$3"
        IntOp $2 $2 + 1
    ${Loop}
    StrCpy $0 $1
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Writes the text in $R0 to the open file $R1 as UTF-8.
Function WriteUtf8
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R0, i -1, p 0, i 0, p 0, p 0) i .R2'
    System::Alloc $R2
    Pop $R3
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w R0, i -1, p R3, i R2, p 0, p 0) i .R2'
    IntOp $R2 $R2 - 1
    System::Call 'kernel32::WriteFile(p R1, p R3, i R2, *i .R4, p 0) i .R5'
    System::Free $R3
FunctionEnd

; Copies the bytes of the file $R0 to the open file $R1.
Function CopyBytes
    FileOpen $R2 $R0 r
    ClearErrors
    ${Do}
        FileReadByte $R2 $R3
        ${IfThen} ${Errors} ${|} ${Break} ${|}
        FileWriteByte $R1 $R3
    ${Loop}
    FileClose $R2
FunctionEnd

; One contact line: $R6 the key, $R7 the value.
Function WriteContact
    Push $R7
    Call TomlEscape
    Pop $R7
    StrCpy $R0 '$R6 = "$R7"$\n'
    Call WriteUtf8
FunctionEnd

Function WriteSettings
    CreateDirectory "$APPDATA\${NAME}"
    Call ContactsComplete
    Pop $0
    ${If} $0 != "all"
        ${If} ${FileExists} $SettingsFile
            DetailPrint "Файл настроек оставлен как есть: $SettingsFile"
        ${Else}
            SetOutPath "$APPDATA\${NAME}"
            File "/oname=shop.toml" "${SETTINGS_TEMPLATE}"
            SetOutPath "$INSTDIR"
        ${EndIf}
        Return
    ${EndIf}
    ${If} ${FileExists} $SettingsFile
        StrCpy $1 "$SettingsFile.bak"
        StrCpy $2 1
        ${DoWhile} ${FileExists} $1
            IntOp $2 $2 + 1
            StrCpy $1 "$SettingsFile.bak$2"
        ${Loop}
        Rename $SettingsFile $1
        DetailPrint "Прежний файл настроек: $1"
    ${EndIf}
    InitPluginsDir
    File "/oname=$PLUGINSDIR\head.toml" "${SETTINGS_HEAD}"
    File "/oname=$PLUGINSDIR\prices.toml" "${SETTINGS_PRICES}"
    ClearErrors
    FileOpen $R1 $SettingsFile w
    ${If} ${Errors}
        MessageBox MB_ICONSTOP "Не удалось записать $SettingsFile" /SD IDOK
        SetErrorLevel 5
        Quit
    ${EndIf}
    StrCpy $R0 "$PLUGINSDIR\head.toml"
    Call CopyBytes
    StrCpy $R0 "[contacts]$\n"
    Call WriteUtf8
    StrCpy $R6 "site_base_url"
    StrCpy $R7 $Site
    Call WriteContact
    StrCpy $R6 "site_display_name"
    StrCpy $R7 $SiteName
    Call WriteContact
    StrCpy $R6 "order_mailbox"
    StrCpy $R7 $Mailbox
    Call WriteContact
    StrCpy $R6 "consult_phone"
    StrCpy $R7 $Phone
    Call WriteContact
    ; The template's note on the name, then the name or, without one, the
    ; template's own commented line.
    File "/oname=$PLUGINSDIR\name-note.toml" "${SETTINGS_NAME_NOTE}"
    File "/oname=$PLUGINSDIR\name-unset.toml" "${SETTINGS_NAME_UNSET}"
    StrCpy $R0 "$PLUGINSDIR\name-note.toml"
    Call CopyBytes
    ${If} $ShopName == ""
        StrCpy $R0 "$PLUGINSDIR\name-unset.toml"
        Call CopyBytes
    ${Else}
        StrCpy $R6 "shop_name"
        StrCpy $R7 $ShopName
        Call WriteContact
    ${EndIf}
    StrCpy $R0 "$\n"
    Call WriteUtf8
    StrCpy $R0 "$PLUGINSDIR\prices.toml"
    Call CopyBytes
    FileClose $R1
    DetailPrint "Файл настроек записан: $SettingsFile"
FunctionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

Section "Install"
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    SetShellVarContext all
    CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\framecalc.exe" "" "$INSTDIR\framecalc.exe" 0
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\framecalc.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    Call WriteSettings
SectionEnd

; The settings file under %ProgramData% stays: it is the shop's, and a
; later install finds it.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\${NAME}.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    RMDir /r "$INSTDIR"
SectionEnd
