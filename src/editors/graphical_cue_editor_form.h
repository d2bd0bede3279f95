#pragma once
// TGraphicalCueEditorForm: the cue editor over the item's waveform (peaks from the analyzer and
// the peak cache), with zoom and reload. Chosen over the text editor whenever the graphical
// cueing module registered it.

#include "editors/base_cue_editor_form.h"

namespace kestrova {

class TWaveformDisplay;

class TGraphicalCueEditorForm : public TBaseCueEditorForm {
    KESTROVA_FORM(TGraphicalCueEditorForm)
public:
    using TBaseCueEditorForm::TBaseCueEditorForm;

    static int32_t GetClassPriority() { return 1; }
    static std::string GetClassDescription() { return _("Graphical Cue Editor"); }

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;
    void LoadCueData(const TRef<IPlaylistItem>& item) override;
    void ResetPosition() override;

    void ZoomInClick();
    void ZoomOutClick();
    void ZoomOutFullClick();
    // Deletes the item's cached peaks and analyses anew; a cache that cannot delete keeps the
    // waveform and raises.
    void ReloadClick();

    TWaveformDisplay* Waveform() const { return m_waveform; }
    QToolButton* btnZoomIn = nullptr;
    QToolButton* btnZoomOut = nullptr;
    QToolButton* btnZoomOutFull = nullptr;
    QToolButton* btnReload = nullptr;

private:
    TWaveformDisplay* m_waveform = nullptr;
};

} // namespace kestrova
