/*
 * Adds the two time formats to the text window settings and previews them live. LoadConfig copies
 * the window's formats into the input fields, PreviewTick formats the window's current time with
 * what the fields hold, and SaveConfig writes them back; until then the window keeps its old
 * formats. The timer starts in FormCreate.
 */
#include "window/toolwindows/base_time_tool_window_config_form.h"

#include "core/format.h"
#include "core/format_date_time.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrova {

namespace {

const QStringList kTimeWindowFormats = {"hh:nn:ss", "hh:nn", "hh:nn:ss.u", "nn:ss", "tt", "t",
                                        "ddddd", "dddddd", "ddddd tt", "dddd, d. mmmm yyyy"};

} // namespace

TBaseTimeToolWindowConfigForm::TBaseTimeToolWindowConfigForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             TBaseToolWindowForm* toolWindow)
    : TBaseTextToolWindowConfigForm(owner, instance, toolWindow) {
    auto* formats = new QFormLayout;
    cbTimeFormat = new QComboBox(tsText);
    cbTimeFormat->setObjectName("cbTimeFormat");
    cbTimeFormat->setEditable(true);
    cbTimeFormat->addItems(kTimeWindowFormats);
    edTextFormat = new QLineEdit(tsText);
    edTextFormat->setObjectName("edTextFormat");
    formats->addRow(ToQString(_("Time format:")), cbTimeFormat);
    formats->addRow(ToQString(_("Text format:")), edTextFormat);
    // The cast relies on the page's layout being a QVBoxLayout; index 0 puts the format rows above
    // what the page already holds.
    static_cast<QVBoxLayout*>(tsText->layout())->insertLayout(0, formats);
    timPreview = new QTimer(this);
    timPreview->setInterval(kPreviewInterval);
    connect(timPreview, &QTimer::timeout, this, [this] { PreviewTick(); });
    // The time format has no such connection: a change there shows at the next tick, about 250 ms
    // later at most.
    connect(edTextFormat, &QLineEdit::textChanged, this, [this] { PreviewTick(); });
}

void TBaseTimeToolWindowConfigForm::FormCreate() {
    TBaseTextToolWindowConfigForm::FormCreate();
    timPreview->start();
}

TBaseTimeToolWindowForm& TBaseTimeToolWindowConfigForm::TimeWindow() const {
    return dynamic_cast<TBaseTimeToolWindowForm&>(*ToolWindow());
}

void TBaseTimeToolWindowConfigForm::LoadConfig() {
    TBaseTextToolWindowConfigForm::LoadConfig();
    cbTimeFormat->setEditText(ToQString(TimeWindow().TimeFormat));
    edTextFormat->setText(ToQString(TimeWindow().TextFormat));
    // setText signals only a changed text, so this call makes sure the loaded formats are
    // previewed at once.
    PreviewTick();
}

void TBaseTimeToolWindowConfigForm::SaveConfig() {
    TBaseTextToolWindowConfigForm::SaveConfig();
    TimeWindow().TimeFormat = FromQString(cbTimeFormat->currentText());
    TimeWindow().TextFormat = FromQString(edTextFormat->text());
}

void TBaseTimeToolWindowConfigForm::PreviewTick() {
    std::string text;
    // A half-typed format may throw; the message then becomes the preview, and no std::exception
    // leaves the Qt slot.
    try {
        text = Format(FromQString(edTextFormat->text()),
                      FormatDateTimeEx(FromQString(cbTimeFormat->currentText()),
                                       TimeWindow().CalcTime(), TFractionLetters::Keep));
    } catch (const std::exception& e) {
        text = e.what();
    }
    TextPreview().SetText(text);
}

} // namespace kestrova
