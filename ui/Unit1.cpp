#include "ui/Unit1.h"

#include <QEvent>
#include <QLocale>
#include <QPalette>
#include <type_traits>
#include <utility>

#include "actions/web_links.h"
#include "actions/word_export.h"
#include "quote/numeric.h"
#include "quote/torn_colours.h"
#include "ui/application.h"
#include "ui/edit_filter.h"
#include "ui/office_wait.h"
#include "ui/window_centring.h"

namespace framecalc {

SharedState::~SharedState() {
    std::string().swap(OrderSummary);
    std::string().swap(SelectedColourWord);
    WordAutomation.reset();
}

TForm1::TForm1(SharedState& shared, Form1Environment environment, QWidget* parent)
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
    BuildForm1Layout(*this, *this);
    BindHandlers();
    ReadDecimalSeparator();
    CentreOnDesktop(*this);
    FormCreate();
}

template <class Control, class Signal, class Sender, class When>
void TForm1::Bind(Control* control, Signal signal, void (TForm1::*handler)(Sender*), When when) {
    connect(control, signal, this, [this, control, handler, when](const auto&... arguments) {
        if (MayRun(handler) && when(arguments...)) {
            RunGuarded(this, environment_.ApplicationTitle,
                       [this, control, handler] { (this->*handler)(control); });
        }
    });
}

template <class Sender>
bool TForm1::MayRun(void (TForm1::*handler)(Sender*)) const {
    if (!exporting_) {
        return true;
    }
    if constexpr (std::is_same_v<Sender, QWidget>) {
        return handler == &TForm1::LabelKittenMouseEnter ||
               handler == &TForm1::LabelKittenMouseLeave;
    }
    return false;
}

// Which controls share which handler.
void TForm1::BindHandlers() {
    Bind(ButtonCalcFrame, &QPushButton::clicked, &TForm1::ButtonCalcFrameClick);
    Bind(ButtonCalcPocket, &QPushButton::clicked, &TForm1::ButtonCalcPocketClick);
    Bind(ButtonCalcTorn, &QPushButton::clicked, &TForm1::ButtonCalcTornClick);

    // textChanged is raised for every change, the filter's own writes
    // included, and at once, so the filter's writes nest further runs.
    for (LabeledEdit* edit : NumberEdits()) {
        Bind(edit, &QLineEdit::textChanged, &TForm1::EditWidthFrameChange);
    }

    for (LinkLabel* label : Labels()) {
        Bind(label, &LinkLabel::mouseEntered, &TForm1::LabelKittenMouseEnter);
        Bind(label, &LinkLabel::mouseLeft, &TForm1::LabelKittenMouseLeave);
    }

    // The pocket kind changes by click or by arrow keys; both check it.
    const auto checked = [](bool on) { return on; };
    Bind(RBPocketPl, &QRadioButton::toggled, &TForm1::RBPocketPlClick, checked);
    Bind(RBPocketGl, &QRadioButton::toggled, &TForm1::RBPocketGlClick, checked);
    Bind(RGFormatTorn, &RadioGroup::itemClicked, &TForm1::RGFormatTornClick);
    for (ColourSwatch* image : ColourImages) {
        Bind(image, &ColourSwatch::clicked, &TForm1::ImageBlueClick);
    }

    // The outside actions, a handler each.
    const std::pair<LinkLabel*, void (TForm1::*)(QObject*)> clicks[] = {
        {LabelFrameSilver, &TForm1::LabelFrameSilverClick},
        {LabelFrameGold, &TForm1::LabelFrameGoldClick},
        {LabelPocketPl, &TForm1::LabelPocketPlClick},
        {LabelPocketGl, &TForm1::LabelPocketGlClick},
        {LabelTornWall, &TForm1::LabelTornWallClick},
        {LabelKitten, &TForm1::LabelKittenClick},
        {LabelKatalog, &TForm1::LabelKatalogClick},
        {LabelPricelist, &TForm1::LabelPricelistClick},
        {LabelDrive, &TForm1::LabelDriveClick},
        {LabelZakaz, &TForm1::LabelZakazClick},
        {LabelDescription, &TForm1::LabelDescriptionClick},
    };
    for (const auto& [label, handler] : clicks) {
        Bind(label, &LinkLabel::clicked, handler);
    }
}

void TForm1::ReadDecimalSeparator() {
    decimalSeparator_ = DecimalSeparatorFromLocale(environment_.LocaleDecimalPoint().toStdString());
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) {
        ReadDecimalSeparator();
    }
}

void TForm1::FormCreate() {
    RGFormatTornClick(nullptr);
    shared_.SelectedColourWord = "синяя";
}

// --- "Рассчитать" ---------------------------------------------------------

void TForm1::ButtonCalcFrameClick(QObject*) {
    FrameRequest request;
    request.WidthText = EditWidthFrame->text().toStdString();
    request.HeightText = EditHeightFrame->text().toStdString();
    request.QuantityText = EditMassFrame->text().toStdString();
    request.FrameMaterial = RBFrameGold->isChecked()     ? FrameMaterial::Gold
                            : RBFrameSilver->isChecked() ? FrameMaterial::Silver
                                                         : FrameMaterial::Plastic;
    request.FrameBase = RBFramePlastic4->isChecked() ? FrameBase::Plastic4
                        : RBFrameNone->isChecked()   ? FrameBase::None
                                                     : FrameBase::Orgalit;
    request.Steklo = CheckBoxFrameSteklo->isChecked();
    ApplyOutcome(CalcFrame(request, {decimalSeparator_, environment_.Shop}));
}

void TForm1::ButtonCalcPocketClick(QObject*) {
    PocketRequest request;
    request.WidthText = EditPocketWidth->text().toStdString();
    request.HeightText = EditPocketHeight->text().toStdString();
    request.QuantityText = EditPocketMass->text().toStdString();
    request.PocketKind = RBPocketGl->isChecked() ? PocketKind::Deep : PocketKind::Flat;
    request.PocketMounting =
        RBPocketDerg->isChecked() ? PocketMounting::Holders : PocketMounting::Tape;
    // The group's own visibility, not the window's: the tab may not be shown.
    request.MountingApplies = !GroupBoxPocket3->isHidden();
    ApplyOutcome(CalcPocket(request, {decimalSeparator_, environment_.Shop}));
}

void TForm1::ButtonCalcTornClick(QObject*) {
    TornRequest request;
    request.FramesText = EditMassTornFrame->text().toStdString();
    request.QuantityText = EditMassTorn->text().toStdString();
    switch (RGFormatTorn->itemIndex()) {
        case 1:
            request.TornFormat = TornFormat::A3;
            break;
        case 2:
            request.TornFormat = TornFormat::A2;
            break;
        default:
            request.TornFormat = TornFormat::A4;
            break;
    }
    request.TornOrientation =
        RGOrientTorn->itemIndex() == 1 ? TornOrientation::Landscape : TornOrientation::Portrait;
    request.ColourWord = shared_.SelectedColourWord;
    ApplyOutcome(CalcTorn(request, {decimalSeparator_, environment_.Shop}));
}

void TForm1::ApplyOutcome(const QuoteOutcome& outcome) {
    if (const auto* failed = std::get_if<ValidationMessage>(&outcome)) {
        ShowValidationMessage(failed->Text);
        return;
    }
    const auto& result = std::get<QuoteResult>(outcome);
    EditPrice1->setText(QString::fromStdString(result.UnitPriceText));
    EditPrice2->setText(QString::fromStdString(result.BatchPriceText));
    EditVes->setText(QString::fromStdString(result.WeightText));
    shared_.OrderSummary = result.SummaryLine;
    MemoDescription->setText(QString::fromStdString(result.DescriptionText));
}

void TForm1::ShowValidationMessage(const std::string& text) {
    ShowMessageBox(this, environment_.ApplicationTitle, QString::fromStdString(text));
}

// --- Number edits ---------------------------------------------------------

void TForm1::EditWidthFrameChange(QLineEdit* Sender) {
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

void TForm1::RBPocketPlClick(QObject*) {
    GroupBoxPocket3->show();
}

void TForm1::RBPocketGlClick(QObject*) {
    GroupBoxPocket3->hide();
}

void TForm1::RGFormatTornClick(QObject*) {
    if (RGFormatTorn->itemIndex() == 0) {
        RGOrientTorn->setItemIndex(0);
        RGOrientTorn->setItemEnabled(1, false);
    } else {
        RGOrientTorn->setItemEnabled(1, true);
    }
}

void TForm1::ImageBlueClick(QWidget* Sender) {
    ImageFrame->move(Sender->x() - 3, Sender->y() - 3);
    if (const auto word = ColourWordForImage(Sender->objectName().toStdString())) {
        shared_.SelectedColourWord = std::string(*word);
    }
}

// --- Outside actions ----------------------------------------------------------
// The web links are read against CBOn at the moment of the click; the order
// is never gated and carries the summary of the last success.

void TForm1::LabelFrameSilverClick(QObject*) {
    OpenWebLink(WebLink::FrameSilver, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelFrameGoldClick(QObject*) {
    OpenWebLink(WebLink::FrameGold, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelPocketPlClick(QObject*) {
    OpenWebLink(WebLink::PocketPl, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelPocketGlClick(QObject*) {
    OpenWebLink(WebLink::PocketGl, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelTornWallClick(QObject*) {
    OpenWebLink(WebLink::TornWall, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelKittenClick(QObject*) {
    OpenWebLink(WebLink::Kitten, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelKatalogClick(QObject*) {
    OpenWebLink(WebLink::Katalog, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelPricelistClick(QObject*) {
    OpenWebLink(WebLink::Pricelist, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelDriveClick(QObject*) {
    OpenWebLink(WebLink::Drive, CBOn->isChecked(), *environment_.Opener, environment_.Shop);
}
void TForm1::LabelZakazClick(QObject*) {
    OpenOrder(shared_.OrderSummary, static_cast<NativeWindow>(winId()), *environment_.Opener,
              environment_.Shop);
}

// The memo is read through text(), which keeps the answer's CR LF; an
// error while typing reaches the standard error box through Bind's guard,
// once the window has left its busy state.
void TForm1::LabelDescriptionClick(QObject*) {
    struct Exporting {
        bool& flag;
        explicit Exporting(bool& f) : flag(f) { flag = true; }
        ~Exporting() { flag = false; }
        Exporting(const Exporting&) = delete;
        Exporting& operator=(const Exporting&) = delete;
    };
    const Exporting exporting(exporting_);
    const BusyExport busy;
    ExportDescription([this] { return MemoDescription->text().toStdString(); },
                      *environment_.WordProcessor, shared_.WordAutomation);
}

}  // namespace framecalc
