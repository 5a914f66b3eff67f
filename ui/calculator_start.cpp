/*
 * Carries a run through three checks to the window: the arguments, the forms, then the shop's
 * settings. A check that fails writes to stderr, shows a message box and returns its own status,
 * so the later steps never start. Once all three pass, the environment with its shop is moved into
 * the form, and the event loop's result becomes the status.
 */
#include "ui/calculator_start.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>

#include "protocol/shop.h"
#include "protocol/shop_file.h"
#include "ui/application.h"

namespace framecalc {

namespace {

// For the shop's staff: what failed, where, and that no price is given
// until the file is put right.
QString RefusalText(const ShopFileFault& fault) {
    return QStringLiteral(
               "Файл настроек магазина не прочитан:\n%1\n\n"
               "Калькулятор не будет считать цены, пока этот файл не исправлен. "
               "Исправьте указанную строку (или удалите файл, чтобы работать "
               "с ценами по умолчанию) и запустите калькулятор снова.")
        .arg(QString::fromStdString(fault.Text()));
}

// For whoever built the program: the window would lack a control the
// forms describe, and would quote without it.
QString FormsRefusalText(const LayoutFault& fault) {
    return QStringLiteral(
               "Окно калькулятора не построено:\n%1\n\n"
               "Описание вкладок и места элементов окна не совпадают. Это ошибка "
               "сборки программы: калькулятор не будет считать цены.")
        .arg(QString::fromStdString(fault.text));
}

// Begins with its own space and dash, since it is appended directly to the window's title.
QString DemonstrationNotice() {
    return QStringLiteral(" — демонстрационная версия: контакты магазина не заданы");
}

}  // namespace

// A QApplication has to exist before this call, because the form is a widget. The caller fills
// ApplicationTitle, which the refusals use; whatever Shop it passes is overwritten.
int RunCalculator(const QStringList& arguments, SharedState& shared, Form1Environment environment,
                  const WindowForms& forms) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Калькулятор багета, карманов и перекидных устройств"));
    const QCommandLineOption shopOption(
        QStringList{QStringLiteral("shop")},
        QStringLiteral("Файл настроек магазина (контакты и цены) вместо системного."),
        QStringLiteral("FILE"));
    parser.addOption(shopOption);
    const QCommandLineOption helpOption = parser.addHelpOption();
    // parse() returns false on a bad option, where process() would end the program before the box
    // could appear. A stray word such as "shop.ini" without --shop parses well and leaves
    // errorText() empty, so the message then names the first positional argument.
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        const QString error = parser.errorText().isEmpty()
                                  ? QStringLiteral("Лишний параметр: %1")
                                        .arg(parser.positionalArguments().constFirst())
                                  : parser.errorText();
        std::fprintf(stderr, "framecalc: %s\n", error.toLocal8Bit().constData());
        ShowStandardErrorBox(nullptr, environment.ApplicationTitle,
                             error + QStringLiteral("\n\n") + parser.helpText());
        return kExitCommandLineRefused;
    }
    // parse() does not act on --help by itself, so it is handled here.
    if (parser.isSet(helpOption)) {
        parser.showHelp(0);  // does not return
    }

    if (const auto fault = CheckWindowForms(forms)) {
        std::fprintf(stderr, "framecalc: окно: %s\n", fault->text.c_str());
        ShowStandardErrorBox(nullptr, environment.ApplicationTitle, FormsRefusalText(*fault));
        return kExitWindowFormsRefused;
    }

    // Paths reach the reader as UTF-8 on every system.
    const std::string named = parser.value(shopOption).toStdString();
    // isSet() decides, not the text: an empty value given to --shop still passes a pointer, not
    // null.
    const auto loaded = LoadShop(parser.isSet(shopOption) ? &named : nullptr);
    if (const auto* fault = std::get_if<ShopFileFault>(&loaded)) {
        std::fprintf(stderr, "framecalc: shop settings: %s\n", fault->Text().c_str());
        ShowStandardErrorBox(nullptr, environment.ApplicationTitle, RefusalText(*fault));
        return kExitShopFileRefused;
    }
    // The settings outlive the window, which keeps their prices by address.
    const ShopFile& shop = std::get<ShopFile>(loaded);
    environment.Shop = shop.Shop();
    // Worked out before the move below, after which environment.Shop may no longer hold the shop.
    const bool demonstration = IsDemonstration(environment.Shop);
    TForm1 form(shared, std::move(environment), forms);
    if (demonstration) {
        form.setWindowTitle(form.windowTitle() + DemonstrationNotice());
    }
    form.show();
    UseScreenColormap(form);
    // Blocks until the event loop ends. The form, declared after the loaded settings, is destroyed
    // before them.
    return QApplication::exec();
}

}  // namespace framecalc
