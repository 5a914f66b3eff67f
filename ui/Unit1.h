// The calculator's one window, TForm1, and the state it shares with the
// outside actions. The window class keeps to its handlers and their
// wiring; the layout, the number filter and the small widgets live in
// their own units.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "actions/automation.h"
#include "actions/desktop_opener.h"
#include "form/tab_forms.h"
#include "quote/quote.h"
#include "ui/form_layout.h"

namespace framecalc {

// The word processor's automation object, or empty: replaced by every
// export that gets past the creation step.
using WordAutomationReference = AutomationRef;

// Alive from start-up to exit, owned by main so that it outlives Form1.
struct SharedState {
    std::string OrderSummary;        // summary line of the last success
    std::string SelectedColourWord;  // flip-system frame colour
    WordAutomationReference WordAutomation;

    SharedState() = default;
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;
    // Released in this order: the summary, the colour word, the automation
    // reference (dropping it never asks the word processor to quit).
    ~SharedState();
};

// What the window needs from its surroundings.
struct Form1Environment {
    QString ApplicationTitle;  // caption of every message box
    // The shop whose contacts the answer text, the links and the order carry.
    ShopSettings Shop;
    // The user's decimal point as the system gives it; read at start-up and
    // again when the system announces a locale change.
    std::function<QString()> LocaleDecimalPoint;
    // Hands web and mail addresses to the desktop (the system's when empty).
    std::shared_ptr<DesktopOpener> Opener;
    // Creates the word processor's automation objects (the system's when empty).
    std::shared_ptr<Automation> WordProcessor;
};

// The controls are the window's own: only its handlers change them.
class TForm1 : public QWidget, private Form1Controls {
    Q_OBJECT
  public:
    // Built from `forms`: the tabs and where their controls stand.
    TForm1(SharedState& shared, Form1Environment environment, WindowForms forms = {},
           QWidget* parent = nullptr);

    const std::string& DecimalSeparator() const { return decimalSeparator_; }

    // The controls as the layout built them, for the tests that drive the
    // window as a person would and look at what it shows.
    const Form1Controls& Controls() const { return *this; }

    // Handlers, named after the control and the event. Sender is the
    // control that raised the event.
    void FormCreate();
    void ButtonCalcFrameClick(QObject* Sender);
    void ButtonCalcPocketClick(QObject* Sender);
    void ButtonCalcTornClick(QObject* Sender);
    void EditWidthFrameChange(QLineEdit* Sender);
    void LabelKittenMouseEnter(QWidget* Sender);
    void LabelKittenMouseLeave(QWidget* Sender);
    void RBPocketPlClick(QObject* Sender);
    void RBPocketGlClick(QObject* Sender);
    void RGFormatTornClick(QObject* Sender);
    void ImageBlueClick(QWidget* Sender);

    // Outside actions: the web links, the e-mail order and the export.
    void LabelFrameSilverClick(QObject* Sender);
    void LabelFrameGoldClick(QObject* Sender);
    void LabelPocketPlClick(QObject* Sender);
    void LabelPocketGlClick(QObject* Sender);
    void LabelTornWallClick(QObject* Sender);
    void LabelKittenClick(QObject* Sender);
    void LabelKatalogClick(QObject* Sender);
    void LabelPricelistClick(QObject* Sender);
    void LabelDriveClick(QObject* Sender);
    void LabelZakazClick(QObject* Sender);
    void LabelDescriptionClick(QObject* Sender);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void BindHandlers();
    void ReadDecimalSeparator();
    void ApplyOutcome(const QuoteOutcome& outcome);
    void ShowValidationMessage(const std::string& text);
    // The tab whose control `Sender` is, and its sheet.
    std::pair<const form::TabForm*, QWidget*> TabOf(const QObject* Sender) const;
    void CalculateTab(const QObject* Sender);
    void ApplyRulesOf(const QObject* Sender);
    void OpenLabelLink(QObject* label);

    struct LinkLabelBinding;
    static const LinkLabelBinding kLinkLabels[9];

    // Binds a control's signal to a handler, which gets the control as its
    // Sender; `when`, given the signal's arguments, can hold the handler
    // back. Every handler runs through here, so that an exception escaping
    // it ends in the standard error box over the window and the program
    // goes on.
    struct Always {
        bool operator()(const auto&...) const { return true; }
    };
    template <class Control, class Signal, class Sender, class When = Always>
    void Bind(Control* control, Signal signal, void (TForm1::*handler)(Sender*), When when = {});
    // While the export waits on the office only the hover goes on: no other
    // handler may start then (an assistive tool's press reaches a control
    // without any input event).
    template <class Sender>
    bool MayRun(void (TForm1::*handler)(Sender*)) const;

    SharedState& shared_;
    Form1Environment environment_;
    std::string decimalSeparator_ = ".";
    bool exporting_ = false;
};

}  // namespace framecalc
