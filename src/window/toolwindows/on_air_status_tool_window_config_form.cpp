/*
 * Extends the text dialog to two faces, each with its own text field and preview. Typing reaches
 * only the previews; SaveConfig writes the texts and the off-air look to the window's faces, after
 * the base class has done its part.
 */
#include "window/toolwindows/on_air_status_tool_window_config_form.h"

#include "gui/qt_text.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrova {

TOnAirStatusToolWindowConfigForm::TOnAirStatusToolWindowConfigForm(QWidget* owner,
                                                                   const TInstanceRef& instance,
                                                                   TBaseToolWindowForm* toolWindow)
    : TBaseTextToolWindowConfigForm(owner, instance, toolWindow) {
    // The cast is unchecked: the text page must have a QVBoxLayout, or the inserts below have
    // undefined behaviour.
    auto* layout = static_cast<QVBoxLayout*>(tsText->layout());
    auto* onAir = new QFormLayout;
    edOnAirText = new QLineEdit(tsText);
    edOnAirText->setObjectName("edOnAirText");
    onAir->addRow(ToQString(_("On air text:")), edOnAirText);
    layout->insertLayout(0, onAir);
    gbOffAir = new TTextLookEditor(ToQString(_("Off air")), "pnlOffAirPreview", tsText);
    auto* offAir = new QFormLayout;
    edOffAirText = new QLineEdit(gbOffAir);
    edOffAirText->setObjectName("edOffAirText");
    offAir->addRow(ToQString(_("Off air text:")), edOffAirText);
    static_cast<QVBoxLayout*>(gbOffAir->layout())->insertLayout(0, offAir);
    // Goes in before the layout's last item, which stays at the end; with three items present the
    // group gets index 2.
    layout->insertWidget(layout->count() - 1, gbOffAir);
    // textChanged is also emitted when setText changes the text, so LoadConfig brings the previews
    // up to date through these same connections.
    connect(edOnAirText, &QLineEdit::textChanged, this,
            [this](const QString& text) { TextPreview().SetText(FromQString(text)); });
    connect(edOffAirText, &QLineEdit::textChanged, this,
            [this](const QString& text) { gbOffAir->Preview().SetText(FromQString(text)); });
}

void TOnAirStatusToolWindowConfigForm::LoadConfig() {
    TBaseTextToolWindowConfigForm::LoadConfig();
    auto& window = dynamic_cast<TOnAirStatusToolWindowForm&>(*ToolWindow());
    edOnAirText->setText(ToQString(window.Text()));
    gbOffAir->LoadFrom(window.OffAirFace());
    edOffAirText->setText(ToQString(window.OffAirFace().Text()));
}

void TOnAirStatusToolWindowConfigForm::SaveConfig() {
    TBaseTextToolWindowConfigForm::SaveConfig();
    auto& window = dynamic_cast<TOnAirStatusToolWindowForm&>(*ToolWindow());
    window.SetText(FromQString(edOnAirText->text()));
    gbOffAir->SaveTo(window.OffAirFace());
    window.OffAirFace().SetText(FromQString(edOffAirText->text()));
}

} // namespace kestrova
