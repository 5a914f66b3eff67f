#include "ui/Unit1.h"

#include <QEvent>
#include <QLocale>
#include <QPalette>
#include <QRadioButton>
#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "actions/web_links.h"
#include "actions/word_export.h"
#include "form/form_values.h"
#include "form/tab_forms.h"
#include "form/torn_colours.h"
#include "quote/numeric.h"
#include "ui/application.h"
#include "ui/edit_filter.h"
#include "ui/form_binding.h"
#include "ui/office_wait.h"
#include "ui/window_centring.h"

namespace framecalc {

// Each web link's label, its handler and the address it opens.
struct TForm1::LinkLabelBinding {
    std::string_view label;
    void (TForm1::*handler)(QObject*);
    WebLink link;
};

const TForm1::LinkLabelBinding TForm1::kLinkLabels[9] = {
    {"LabelFrameSilver", &TForm1::LabelFrameSilverClick, WebLink::FrameSilver},
    {"LabelFrameGold", &TForm1::LabelFrameGoldClick, WebLink::FrameGold},
    {"LabelPocketPl", &TForm1::LabelPocketPlClick, WebLink::PocketPl},
    {"LabelPocketGl", &TForm1::LabelPocketGlClick, WebLink::PocketGl},
    {"LabelTornWall", &TForm1::LabelTornWallClick, WebLink::TornWall},
    {"LabelKitten", &TForm1::LabelKittenClick, WebLink::Kitten},
    {"LabelKatalog", &TForm1::LabelKatalogClick, WebLink::Katalog},
    {"LabelPricelist", &TForm1::LabelPricelistClick, WebLink::Pricelist},
    {"LabelDrive", &TForm1::LabelDriveClick, WebLink::Drive},
};

// Swapping with a temporary gives up each string's storage at once. The automation object goes
// last; it is held here and not in the window, so it lives on after the window closes.
SharedState::~SharedState() {
    std::string().swap(OrderSummary);
    std::string().swap(SelectedColourWord);
    WordAutomation.reset();
}

TForm1::TForm1(SharedState& shared, Form1Environment environment, WindowForms forms,
               QWidget* parent)
    : QWidget(parent), shared_(shared), environment_(std::move(environment)) {
    setObjectName(QStringLiteral("Form1"));
    if (!environment_.LocaleDecimalPoint) {
        environment_.LocaleDecimalPoint = [] { return QLocale::system().decimalPoint(); };
    }
    if (!environment_.Opener) {
        environment_.Opener = MakeSystemDesktopOpener();
    }
    if (!environment_.WordProcessor) {
        environment_.WordProcessor = MakeSystemAutomation();
    }
    environment_.WordProcessor->SetCallWaiter(std::make_shared<EventLoopWaiter>());
    SetUpMainWindow(*this);
    Forms = forms;
    BuildForm1Layout(*this, *this);
    BindHandlers();
    ReadDecimalSeparator();
    CentreOnDesktop(*this);
    FormCreate();
}

// The generic lambda takes whatever arguments the signal has and gives them to when; the handler
// gets the control instead. With this as context, the connection ends with the window. RunGuarded
// wraps only the handler call and is given the title for its error box.
template <class Control, class Signal, class Sender, class When>
void TForm1::Bind(Control* control, Signal signal, void (TForm1::*handler)(Sender*), When when) {
    connect(control, signal, this, [this, control, handler, when](const auto&... arguments) {
        if (MayRun(handler) && when(arguments...)) {
            RunGuarded(this, environment_.ApplicationTitle,
                       [this, control, handler] { (this->*handler)(control); });
        }
    });
}

// Tells whether a handler may run now. Outside an export every handler may; during one, a second
// export or a calculation that changes the memo is turned away.
template <class Sender>
bool TForm1::MayRun(void (TForm1::*handler)(Sender*)) const {
    if (!exporting_) {
        return true;
    }
    // Pointers to members of different types cannot be compared, so the comparison is compiled
    // only for handlers taking a QWidget. ImageBlueClick has that type too, but matches neither
    // name and is refused.
    if constexpr (std::is_same_v<Sender, QWidget>) {
        return handler == &TForm1::LabelKittenMouseEnter ||
               handler == &TForm1::LabelKittenMouseLeave;
    }
    return false;
}

namespace {

// The handlers of the tabs' controls by the control's name; a control not
// named here shares the first one's handler, as its peers do.
template <class Handler>
struct NamedHandler {
    std::string_view control;
    Handler handler;
};

template <class Handler, std::size_t N>
Handler HandlerFor(std::string_view control, const NamedHandler<Handler> (&table)[N]) {
    for (const auto& each : table) {
        if (each.control == control) {
            return each.handler;
        }
    }
    return table[0].handler;
}

const NamedHandler<void (TForm1::*)(QObject*)> kCalcButtons[] = {
    {"ButtonCalcFrame", &TForm1::ButtonCalcFrameClick},
    {"ButtonCalcPocket", &TForm1::ButtonCalcPocketClick},
    {"ButtonCalcTorn", &TForm1::ButtonCalcTornClick},
};

const NamedHandler<void (TForm1::*)(QObject*)> kRuleControls[] = {
    {"RBPocketPl", &TForm1::RBPocketPlClick},
    {"RBPocketGl", &TForm1::RBPocketGlClick},
    {"RGFormatTorn", &TForm1::RGFormatTornClick},
};

}  // namespace

// Which controls share which handler: a tab's button calculates it, and a
// choice that a rule of the tab reads applies its rules.
void TForm1::BindHandlers() {
    // The pocket kind changes by click or by arrow keys; both check it.
    const auto checked = [](bool on) { return on; };
    for (const form::TabForm* tab : Forms.tabs) {
        Bind(Find<QPushButton>(tab->buttonName), &QPushButton::clicked,
             HandlerFor(tab->buttonName, kCalcButtons));
        std::vector<std::string_view> ruleKeys;
        for (const form::HideRule& rule : tab->hideRules) {
            ruleKeys.push_back(rule.key);
        }
        for (const form::FixRule& rule : tab->fixRules) {
            ruleKeys.push_back(rule.key);
        }
        for (const form::Section* section : tab->sections) {
            if (std::find(ruleKeys.begin(), ruleKeys.end(), section->key) == ruleKeys.end() ||
                section->key.empty()) {
                continue;
            }
            if (section->kind == form::SectionKind::Items) {
                Bind(Find<RadioGroup>(section->name), &RadioGroup::itemClicked,
                     HandlerFor(section->name, kRuleControls));
            } else {
                for (const form::Choice& choice : section->choices) {
                    Bind(Find<QRadioButton>(choice.name), &QRadioButton::toggled,
                         HandlerFor(choice.name, kRuleControls), checked);
                }
            }
        }
    }

    // textChanged is raised for every change, the filter's own writes
    // included, and at once, so the filter's writes nest further runs.
    for (LabeledEdit* edit : NumberEdits()) {
        Bind(edit, &QLineEdit::textChanged, &TForm1::EditWidthFrameChange);
    }

    for (LinkLabel* label : Labels()) {
        Bind(label, &LinkLabel::mouseEntered, &TForm1::LabelKittenMouseEnter);
        Bind(label, &LinkLabel::mouseLeft, &TForm1::LabelKittenMouseLeave);
    }

    for (ColourSwatch* image : ColourImages()) {
        Bind(image, &ColourSwatch::clicked, &TForm1::ImageBlueClick);
    }

    // The outside actions, a handler each.
    for (const LinkLabelBinding& binding : kLinkLabels) {
        Bind(Find<LinkLabel>(binding.label), &LinkLabel::clicked, binding.handler);
    }
    Bind(LabelZakaz, &LinkLabel::clicked, &TForm1::LabelZakazClick);
    Bind(LabelDescription, &LinkLabel::clicked, &TForm1::LabelDescriptionClick);
}

void TForm1::ReadDecimalSeparator() {
    // Kept in a member, so calculations use the separator read last and do not ask the locale each
    // time.
    decimalSeparator_ = DecimalSeparatorFromLocale(environment_.LocaleDecimalPoint().toStdString());
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A change of locale while the window is open takes effect from the next calculation; prices
    // already shown are not rewritten.
    if (event->type() == QEvent::LocaleChange) {
        ReadDecimalSeparator();
    }
}

// Every tab's rules as its controls start, and the colour it starts with.
void TForm1::FormCreate() {
    for (std::size_t i = 0; i < Forms.tabs.size(); ++i) {
        ApplyTabRules(*Sheets[i], *Forms.tabs[i]);
        for (const form::Section* section : Forms.tabs[i]->sections) {
            if (section->kind == form::SectionKind::Colours) {
                shared_.SelectedColourWord = form::StartingChoice(*Forms.tabs[i], *section);
            }
        }
    }
}

std::pair<const form::TabForm*, QWidget*> TForm1::TabOf(const QObject* Sender) const {
    for (std::size_t i = 0; i < Sheets.size(); ++i) {
        if (Sheets[i]->isAncestorOf(qobject_cast<const QWidget*>(Sender))) {
            return {Forms.tabs[i], Sheets[i]};
        }
    }
    throw std::logic_error("a handler of a tab was raised by a control of none");
}

// --- "Рассчитать" ---------------------------------------------------------

void TForm1::ButtonCalcFrameClick(QObject* Sender) {
    CalculateTab(Sender);
}

void TForm1::ButtonCalcPocketClick(QObject* Sender) {
    CalculateTab(Sender);
}

void TForm1::ButtonCalcTornClick(QObject* Sender) {
    CalculateTab(Sender);
}

// The request of the button's tab as its controls stand, quoted for this
// window's shop.
void TForm1::CalculateTab(const QObject* Sender) {
    const auto [tab, sheet] = TabOf(Sender);
    const auto request =
        form::RequestFor(*tab, ReadFormValues(*sheet, *tab, shared_.SelectedColourWord));
    if (const auto* fault = std::get_if<form::ValueFault>(&request)) {
        // The description and the request disagree: no click can cause it.
        throw std::logic_error("the tab's controls give no request at " + fault->key);
    }
    ApplyOutcome(Calc(std::get<QuoteRequest>(request), {decimalSeparator_, environment_.Shop}));
}

void TForm1::ApplyOutcome(const QuoteOutcome& outcome) {
    // Returns before any field is written, so after a failed check the old prices, memo and order
    // summary all stay and still belong together.
    if (const auto* failed = std::get_if<ValidationMessage>(&outcome)) {
        ShowValidationMessage(failed->Text);
        return;
    }
    const auto& result = std::get<QuoteResult>(outcome);
    EditPrice1->setText(QString::fromStdString(result.UnitPriceText));
    EditPrice2->setText(QString::fromStdString(result.BatchPriceText));
    EditVes->setText(QString::fromStdString(result.WeightText));
    // Stored only on success, together with the memo, so the order and the export describe the
    // same calculation.
    shared_.OrderSummary = result.SummaryLine;
    MemoDescription->setText(QString::fromStdString(result.DescriptionText));
}

void TForm1::ShowValidationMessage(const std::string& text) {
    ShowMessageBox(this, environment_.ApplicationTitle, QString::fromStdString(text));
}

// --- Number edits ---------------------------------------------------------

void TForm1::EditWidthFrameChange(QLineEdit* Sender) {
    // Every number edit shares this handler, so the filter works on the edit that raised the
    // signal.
    ApplyEditFilter(*Sender);
}

// --- Labels -----------------------------------------------------------------

// Only the active colours are set: a disabled label keeps the style's grey,
// so on it only the underline comes and goes.
static void SetLabelLook(QWidget* label, QColor colour, bool underline) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label->setPalette(palette);
    // Starts from the label's present font, so only the underline changes and size and family
    // stay.
    QFont font = label->font();
    font.setUnderline(underline);
    label->setFont(font);
}

void TForm1::LabelKittenMouseEnter(QWidget* Sender) {
    SetLabelLook(Sender, QColor(0, 0, 255), true);
}

void TForm1::LabelKittenMouseLeave(QWidget* Sender) {
    SetLabelLook(Sender, QColor(0, 0, 0), false);
}

// --- Tab rules ----------------------------------------------------------------

void TForm1::ApplyRulesOf(const QObject* Sender) {
    const auto [tab, sheet] = TabOf(Sender);
    ApplyTabRules(*sheet, *tab);
}

void TForm1::RBPocketPlClick(QObject* Sender) {
    ApplyRulesOf(Sender);
}

void TForm1::RBPocketGlClick(QObject* Sender) {
    ApplyRulesOf(Sender);
}

void TForm1::RGFormatTornClick(QObject* Sender) {
    ApplyRulesOf(Sender);
}

// The highlight is the colour group's own.
void TForm1::ImageBlueClick(QWidget* Sender) {
    auto* highlight = Sender->parentWidget()->findChild<SelectionHighlight*>();
    if (highlight == nullptr) {
        throw std::logic_error("a colour image's group has no highlight");
    }
    highlight->move(Sender->x() - 3, Sender->y() - 3);
    if (const auto word = ColourWordForImage(Sender->objectName().toStdString())) {
        shared_.SelectedColourWord = std::string(*word);
    }
}

// --- Outside actions ----------------------------------------------------------
// The web links are read against CBOn at the moment of the click; the order
// is never gated and carries the summary of the last success.

// The label's own address, through the table that binds it.
void TForm1::OpenLabelLink(QObject* label) {
    for (const LinkLabelBinding& binding : kLinkLabels) {
        if (label->objectName().toStdString() == binding.label) {
            OpenWebLink(binding.link, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
            return;
        }
    }
}

// This handler and the next eight just forward their sender, and the table supplies the address.
void TForm1::LabelFrameSilverClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelFrameGoldClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelPocketPlClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelPocketGlClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelTornWallClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelKittenClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelKatalogClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelPricelistClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelDriveClick(QObject* Sender) {
    OpenLabelLink(Sender);
}
void TForm1::LabelZakazClick(QObject*) {
    // The summary may still be empty, and the order is opened all the same. The window's id goes
    // along as the owner.
    OpenOrder(shared_.OrderSummary, static_cast<NativeWindow>(winId()), *environment_.Opener,
              environment_.Shop);
}

// The memo is read through text(), which keeps the answer's CR LF; an
// error while typing reaches the standard error box through Bind's guard,
// once the window has left its busy state.
void TForm1::LabelDescriptionClick(QObject*) {
    // Clears the flag in its destructor, so it is cleared on an exception too; otherwise one
    // failed export would leave the buttons dead. Copying is forbidden because a copy's destructor
    // would clear the flag too early.
    struct Exporting {
        bool& flag;
        explicit Exporting(bool& f) : flag(f) { flag = true; }
        ~Exporting() { flag = false; }
        Exporting(const Exporting&) = delete;
        Exporting& operator=(const Exporting&) = delete;
    };
    // Declared before busy, so it is destroyed after it: clicks are accepted again only once the
    // busy state has ended. Both are gone before the guard shows an error box.
    const Exporting exporting(exporting_);
    const BusyExport busy;
    // The shared pointer is handed over for the export to fill, so the application outlives this
    // call and is let go when the next one replaces it.
    ExportDescription([this] { return MemoDescription->text().toStdString(); },
                      *environment_.WordProcessor, shared_.WordAutomation);
}

}  // namespace framecalc
