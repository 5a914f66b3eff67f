// A fresh window with its own shared state for each test, and the helpers
// that drive it as a person would.
#pragma once

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTabBar>
#include <QTest>
#include <cstddef>
#include <memory>
#include <utility>

#include "actions/desktop_opener.h"
#include "protocol/build_settings.h"
#include "tests/actions/fake_automation.h"
#include "tests/ui/modal_box_watcher.h"
#include "ui/Unit1.h"

namespace framecalc::test {

inline constexpr char kTitle[] = "Framecalc";

// Records what the window hands to the desktop instead of opening it.
struct RecordingOpener final : DesktopOpener {
    struct Call {
        std::string address;
        NativeWindow owner = 0;
        ShowCommand show = ShowCommand::Show;
    };
    std::vector<Call> calls;

    void Open(std::string_view address, NativeWindow owner, ShowCommand show) override {
        calls.push_back({std::string(address), owner, show});
    }
};

struct FormFixture {
    explicit FormFixture(QString decimalPoint = QStringLiteral(","),
                         const ShopSettings& shop = kShopSettings, WindowForms forms = {})
        : decimalPoint_(std::make_shared<QString>(std::move(decimalPoint))) {
        auto point = decimalPoint_;
        // No test opens a browser or starts a word processor.
        form = std::make_unique<TForm1>(
            shared,
            Form1Environment{QString::fromLatin1(kTitle), shop, [point] { return *point; }, opener,
                             std::make_shared<testing::FakeAutomation>(word)},
            forms);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) {
            qWarning("the window was not exposed");
        }
    }

    // What the system would report after the user changes the settings.
    void setSystemDecimalPoint(const QString& point) { *decimalPoint_ = point; }

    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    testing::FakeWord word;
    SharedState shared;
    std::unique_ptr<TForm1> form;
    ModalBoxWatcher boxes;

  private:
    std::shared_ptr<QString> decimalPoint_;
};

// The base of the window's test classes: a fresh window for each test
// function, shown and active before it starts, gone after it.
class FormTest : public QObject {
    Q_OBJECT
  protected:
    TForm1& form() { return *fixture_->form; }
    std::unique_ptr<FormFixture> fixture_;

    // Links on and an answer to export, so that every label's action has
    // an effect.
    void ReadyEveryAction() {
        QTest::mouseClick(form().Controls().CBOn, Qt::LeftButton, {},
                          form().Controls().CBOn->rect().center());
        QTest::mouseClick(form().Controls().Find<QPushButton>("ButtonCalcFrame"), Qt::LeftButton,
                          {},
                          form().Controls().Find<QPushButton>("ButtonCalcFrame")->rect().center());
        QVERIFY(!form().Controls().MemoDescription->text().isEmpty());
    }

  private slots:
    void init() {
        fixture_ = std::make_unique<FormFixture>();
        QVERIFY(QTest::qWaitForWindowActive(fixture_->form.get()));
    }
    void cleanup() { fixture_.reset(); }
};

// The sheet of the tab that holds `control`, and that tab's form: nothing
// for a control of no tab. Every tab the forms give is walked, so a test
// reaches a new tab's controls as it does the others'.
inline std::pair<QWidget*, const form::TabForm*> TabHolding(const TForm1& form,
                                                            const QWidget* control) {
    const Form1Controls& c = form.Controls();
    for (std::size_t i = 0; i < c.Sheets.size(); ++i) {
        if (c.Sheets[i]->isAncestorOf(control)) {
            return {c.Sheets[i], c.Forms.tabs[i]};
        }
    }
    return {nullptr, nullptr};
}

inline void ShowTab(TForm1& form, QWidget* sheet) {
    const int index = form.Controls().PageControl1->indexOf(sheet);
    QTabBar* bar = form.Controls().PageControl1->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

// The colour swatch that bears this image name.
inline ColourSwatch* Swatch(const TForm1& form, const QString& imageName) {
    return form.findChild<ColourSwatch*>(imageName);
}

inline void Click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Selects the edit's whole text and types over it.
inline void TypeOver(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
}

inline void Paste(QLineEdit* edit, const QString& text) {
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

}  // namespace framecalc::test
