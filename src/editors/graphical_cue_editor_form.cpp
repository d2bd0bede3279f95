/*
 * Puts a waveform display with zoom and reload buttons into the base cue editor. Clicks in the
 * waveform come back through callbacks that select a cue position type or seek, and the display
 * asks the form for the current position. An item can arrive before or after the display exists,
 * so both FormCreate and LoadCueData hand it over. EXECUTE messages end in the same zoom methods
 * as the buttons.
 */
#include "editors/graphical_cue_editor_form.h"

#include "core/contracts/configuration.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/qt_text.h"
#include "gui/waveform/waveform_display.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestrova {

void TGraphicalCueEditorForm::FormCreate() {
    TBaseCueEditorForm::FormCreate();
    auto* buttons = new QHBoxLayout;
    auto button = [&](const std::string& caption) {
        auto* b = new QToolButton(pnlTop);
        b->setText(ToQString(caption));
        buttons->addWidget(b);
        return b;
    };
    btnZoomIn = button(_("Zoom In"));
    btnZoomOut = button(_("Zoom Out"));
    btnZoomOutFull = button(_("Zoom Out Full"));
    btnReload = button(_("Reload"));
    buttons->addStretch();
    m_waveform = new TWaveformDisplay(pnlTop, Instance());
    TopLayout()->addWidget(m_waveform, 1);
    TopLayout()->addLayout(buttons);
    TWaveformOptions options = kCueEditorWaveformOptionsDefault;
    if (TRef<IConfiguration> config = Instance()->GetConfig()) {
        options = ReadWaveformOptions(*config, ccGUI, "CueEditor", "Waveform", options);
        m_waveform->Skin().LoadFromConfig(*config, ccGUI, "Waveform", TStringArray{"CueEditor"});
    }
    m_waveform->SetOptions(options);
    m_waveform->OnCuePositionClick = [this](TCuePositionType type) { SelectPositionType(type); };
    m_waveform->OnGetPosition = [this] { return CurrentPosition(); };
    m_waveform->OnPositionClick = [this](TTimeValue position) { Guarded([&] { Seek(position); }); };
    connect(btnZoomIn, &QToolButton::clicked, this, [this] { ZoomInClick(); });
    connect(btnZoomOut, &QToolButton::clicked, this, [this] { ZoomOutClick(); });
    connect(btnZoomOutFull, &QToolButton::clicked, this, [this] { ZoomOutFullClick(); });
    connect(btnReload, &QToolButton::clicked, this, [this] { Guarded([this] { ReloadClick(); }); });
    // LoadCueData skips the display while m_waveform is still null, so an item loaded before this
    // point is shown now.
    if (Item())
        m_waveform->SetItem(Item());
}

void TGraphicalCueEditorForm::LoadCueData(const TRef<IPlaylistItem>& item) {
    TBaseCueEditorForm::LoadCueData(item);
    if (m_waveform)
        m_waveform->SetItem(item);
}

void TGraphicalCueEditorForm::ResetPosition() {
    TBaseCueEditorForm::ResetPosition();
    if (m_waveform)
        m_waveform->DropAnalyzer();
}

void TGraphicalCueEditorForm::ZoomInClick() { m_waveform->ZoomIn(-1); }

void TGraphicalCueEditorForm::ZoomOutClick() { m_waveform->ZoomOut(-1); }

void TGraphicalCueEditorForm::ZoomOutFullClick() { m_waveform->ResetZoom(); }

// If the restart throws, the repaint is skipped and the exception goes on to the Guarded call in
// the button's handler.
void TGraphicalCueEditorForm::ReloadClick() {
    m_waveform->RestartWaveformAnalysis();
    m_waveform->update();
}

void TGraphicalCueEditorForm::HandleMessage(const TMessageRef& message) {
    TBaseCueEditorForm::HandleMessage(message);
    // The data count is tested before GetData(0) is read. A command that comes before the display
    // exists is dropped, because the zoom methods use m_waveform without a check.
    if (message->GetMessageType() != "EXECUTE" || message->GetDataCount() == 0 || !m_waveform)
        return;
    const std::string command = message->GetData(0).AsString();
    if (command == "CUEEDITOR ZOOM IN")
        ZoomInClick();
    else if (command == "CUEEDITOR ZOOM OUT")
        ZoomOutClick();
    else if (command == "CUEEDITOR ZOOM OUT FULL")
        ZoomOutFullClick();
}

} // namespace kestrova
