/*
 * Builds the Advanced page of a tool window's settings and carries values between its controls and
 * the live window. LoadConfig fills the controls and SaveConfig writes them back through the
 * window's setters and fields. The border width has two controls: udBorderWidth holds the value
 * that is saved, and edBorderWidth mirrors it and passes typed text on when Enter is pressed. The
 * border colour is kept in m_swatchColor, with the frame only displaying it. Two functions at the
 * end convert text alignments to and from their names.
 */
#include "gui/toolwindows/base_tool_window_config_form.h"

#include "gui/qt_colors.h"
#include "gui/qt_text.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>

namespace kestrova {
namespace {

// The position in this array is the alignment number in both conversions below, so reordering it
// changes what the numbers mean.
constexpr std::array<const char*, 3> kAlignmentTexts = {"Left", "Right", "Center"};

} // namespace

TBaseToolWindowConfigForm::TBaseToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                     TBaseToolWindowForm* toolWindow)
    : TBaseConfigForm(owner, instance, nullptr, nullptr), m_toolWindow(toolWindow) {
    auto* mainLayout = new QVBoxLayout(pnlMain);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(pnlMain);
    mainLayout->addWidget(pcMain);
    tsAdvanced = new QWidget(pcMain);
    pcMain->addTab(tsAdvanced, ToQString(_("Advanced")));
    auto* advanced = new QVBoxLayout(tsAdvanced);

    gbPosition = new QGroupBox(ToQString(_("Position")), tsAdvanced);
    auto* position = new QFormLayout(gbPosition);
    cbAlign = new QComboBox(gbPosition);
    cbAlign->setObjectName("cbAlign");
    // The order matters: LoadConfig and SaveConfig use index 0 for top and 1 for bottom.
    cbAlign->addItems({ToQString(_("Top")), ToQString(_("Bottom"))});
    position->addRow(ToQString(_("Alignment:")), cbAlign);
    cbAutoHide = new QCheckBox(ToQString(_("Hide automatically")), gbPosition);
    cbAutoHide->setObjectName("cbAutoHide");
    position->addRow(cbAutoHide);
    advanced->addWidget(gbPosition);

    gbRemoteControl = new QGroupBox(ToQString(_("Remote control")), tsAdvanced);
    gbRemoteControl->setObjectName("gbRemoteControl");
    auto* remote = new QFormLayout(gbRemoteControl);
    edRemoteID = new QLineEdit(gbRemoteControl);
    edRemoteID->setObjectName("edRemoteID");
    remote->addRow(ToQString(_("Remote ID:")), edRemoteID);
    advanced->addWidget(gbRemoteControl);

    gbBorder = new QGroupBox(ToQString(_("Border")), tsAdvanced);
    auto* border = new QFormLayout(gbBorder);
    auto* widthRow = new QHBoxLayout;
    edBorderWidth = new QLineEdit(gbBorder);
    edBorderWidth->setObjectName("edBorderWidth");
    udBorderWidth = new QSpinBox(gbBorder);
    udBorderWidth->setObjectName("udBorderWidth");
    // The spin box clamps what it is given, so a window with a border of 250 shows 100 here and
    // gets 100 on saving.
    udBorderWidth->setRange(0, 100);
    widthRow->addWidget(edBorderWidth);
    widthRow->addWidget(udBorderWidth);
    border->addRow(ToQString(_("Border width:")), widthRow);
    auto* colorRow = new QHBoxLayout;
    shBorderColor = new QFrame(gbBorder);
    shBorderColor->setObjectName("shBorderColor");
    shBorderColor->setFixedSize(40, 20);
    shBorderColor->setFrameShape(QFrame::Box);
    // Without this the frame would not paint the palette colour that SetSwatchColor gives it.
    shBorderColor->setAutoFillBackground(true);
    btnSelectBorderColor = new QPushButton("...", gbBorder);
    btnSelectBorderColor->setObjectName("btnSelectBorderColor");
    colorRow->addWidget(shBorderColor);
    colorRow->addWidget(btnSelectBorderColor);
    border->addRow(ToQString(_("Border color:")), colorRow);
    advanced->addWidget(gbBorder);
    advanced->addStretch();

    // Mirrors in one direction only; the way back from the text is edBorderWidthEnter.
    connect(udBorderWidth, &QSpinBox::valueChanged, this,
            [this](int value) { edBorderWidth->setText(QString::number(value)); });
    connect(btnSelectBorderColor, &QPushButton::clicked, this,
            [this] { btnSelectBorderColorClick(); });
    // Sends the edit's key presses through eventFilter first, before the dialog can react to
    // Enter.
    edBorderWidth->installEventFilter(this);
}

void TBaseToolWindowConfigForm::FormCreate() {
    TBaseConfigForm::FormCreate();
    setWindowTitle(ToQString(m_toolWindow->WindowClass().Description()));
}

// Gets the window out of its wrapper for NewForm. An object that is no wrapper throws, so no
// dialog is built around a missing window.
TBaseToolWindowForm* TBaseToolWindowConfigForm::WindowOf(const TRef<IInterface>& configObject) {
    TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(configObject);
    if (!wrapper)
        throw EIntfCastError("Interface not supported");
    return wrapper->GetToolWindow();
}

// Gives 1 for a wrapper holding a tool window of whatever kind, and 0 for other objects.
int32_t TBaseToolWindowConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return SupportsToolWindow<TBaseToolWindowForm>(configObject, 1);
}

void TBaseToolWindowConfigForm::LoadConfig() {
    TBaseConfigForm::LoadConfig();
    const int32_t options = m_toolWindow->ToolWindowOptions();
    cbAlign->setCurrentIndex(m_toolWindow->Align() == twaBottom ? 1 : 0);
    // A window without this option gets a disabled box, and SaveConfig then leaves its AutoHide as
    // it was.
    if (options & kToolWindowAutoHide)
        cbAutoHide->setChecked(m_toolWindow->AutoHide);
    else
        cbAutoHide->setEnabled(false);
    // Filled even when the group is hidden below, because SaveConfig writes the ID back in either
    // case; an unfilled edit would wipe it.
    edRemoteID->setText(ToQString(m_toolWindow->RemoteID));
    gbRemoteControl->setVisible((options & kToolWindowRemoteID) != 0);
    udBorderWidth->setValue(m_toolWindow->BorderWidth());
    // Set explicitly because valueChanged stays silent when the value does not change: a border of
    // 0 equals the spin box's initial 0, and the edit would stay blank. Reading the spin box also
    // shows the clamped number.
    edBorderWidth->setText(QString::number(udBorderWidth->value()));
    SetSwatchColor(m_toolWindow->BorderColor());
}

void TBaseToolWindowConfigForm::SaveConfig() {
    TBaseConfigForm::SaveConfig();
    m_toolWindow->SetAlign(cbAlign->currentIndex() == 1 ? twaBottom : twaTop);
    if (m_toolWindow->ToolWindowOptions() & kToolWindowAutoHide)
        m_toolWindow->AutoHide = cbAutoHide->isChecked();
    // Width and colour go through setters, so the open window adjusts its margins and repaints at
    // once.
    m_toolWindow->SetBorderWidth(udBorderWidth->value());
    m_toolWindow->SetBorderColor(m_swatchColor);
    m_toolWindow->RemoteID = FromQString(edRemoteID->text());
}

// Keeps the exact value for SaveConfig and shows it in the frame. The palette is a copy, so it has
// to be set again to take effect.
void TBaseToolWindowConfigForm::SetSwatchColor(TColor value) {
    m_swatchColor = value;
    QPalette palette = shBorderColor->palette();
    palette.setColor(QPalette::Window, ColorToQColor(value));
    shBorderColor->setPalette(palette);
}

void TBaseToolWindowConfigForm::btnSelectBorderColorClick() {
    const QColor chosen = QColorDialog::getColor(ColorToQColor(m_swatchColor), this);
    // Canceling the colour dialog returns an invalid colour, and the old one stays.
    if (chosen.isValid())
        SetSwatchColor(QColorToColor(chosen));
}

// Passes the typed width to the spin box. Blanks around the number are dropped, and text that is
// no number changes nothing. Typing 150 over a width of 5 sets the spin box to 100, and its
// valueChanged then rewrites the edit as 100.
void TBaseToolWindowConfigForm::edBorderWidthEnter() {
    bool valid = false;
    const int value = edBorderWidth->text().trimmed().toInt(&valid);
    if (valid)
        udBorderWidth->setValue(value);
}

bool TBaseToolWindowConfigForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edBorderWidth && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main key as Key_Return and the keypad's as Key_Enter, so both are
        // checked.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            edBorderWidthEnter();
            return true; // Enter does not close the dialog here
        }
    }
    return TBaseConfigForm::eventFilter(watched, event);
}

// Numbers outside the table, such as -1 or 3, give an empty text instead of reading past the
// array.
std::string AlignmentToText(int32_t alignment) {
    return alignment >= 0 && alignment < static_cast<int32_t>(kAlignmentTexts.size())
               ? kAlignmentTexts[static_cast<size_t>(alignment)]
               : "";
}

// The reverse lookup: the index of the match is the result, so "Right" gives 1 while "right" gives
// defaultValue.
int32_t TextToAlignment(const std::string& text, int32_t defaultValue) {
    for (size_t i = 0; i < kAlignmentTexts.size(); ++i)
        if (text == kAlignmentTexts[i])
            return static_cast<int32_t>(i);
    return defaultValue;
}

} // namespace kestrova
