#pragma once
// TTextCueEditorForm: the cue editor without a waveform; a track bar shows and sets the playback
// position (1000 steps over the item, whole seconds when moved).

#include "editors/base_cue_editor_form.h"

class QSlider;

namespace kestrova {

class TTextCueEditorForm : public TBaseCueEditorForm {
    KESTROVA_FORM(TTextCueEditorForm)
public:
    using TBaseCueEditorForm::TBaseCueEditorForm;

    static int32_t GetClassPriority() { return 0; }
    static std::string GetClassDescription() { return _("Text Cue Editor"); }

    void FormCreate() override;
    void LoadCueData(const TRef<IPlaylistItem>& item) override;
    void TimerTick() override;
    void TrackBarChange(int value);

    QSlider* tbPlaybackPosition = nullptr;

private:
    bool m_updating = false;
};

class TGraphicalCueEditorFormBase;

} // namespace kestrova
