/*
 * Keeps a slider and the playback position in step, in both directions. TimerTick moves the slider
 * to follow playback, and a move by the user reaches TrackBarChange, which seeks; m_updating marks
 * the slider changes made by code so that they do not seek.
 */
#include "editors/text_cue_editor_form.h"

#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestrova {

void TTextCueEditorForm::FormCreate() {
    // Created before the base handler runs, because LoadCueData and TimerTick use it without a
    // null check.
    tbPlaybackPosition = new QSlider(Qt::Horizontal);
    tbPlaybackPosition->setRange(0, 1000);
    TBaseCueEditorForm::FormCreate();
    TopLayout()->addWidget(tbPlaybackPosition);
    TopLayout()->addStretch();
    connect(tbPlaybackPosition, &QSlider::valueChanged, this,
            [this](int value) { Guarded([this, value] { TrackBarChange(value); }); });
}

void TTextCueEditorForm::LoadCueData(const TRef<IPlaylistItem>& item) {
    TBaseCueEditorForm::LoadCueData(item);
    m_updating = true;
    tbPlaybackPosition->setEnabled(static_cast<bool>(item));
    if (!item)
        tbPlaybackPosition->setValue(0);
    m_updating = false;
}

void TTextCueEditorForm::TimerTick() {
    TBaseCueEditorForm::TimerTick();
    const TRef<ISourceControl>& control = HeldSourceControl();
    if (!control || !control->IsCueable())
        return;
    const TTimeValue duration = control->GetDuration();
    if (duration <= 0)
        return;
    m_updating = true;
    // Rounded up: position 30 of 240 gives 125, and 0.1 of 240 already gives 1.
    tbPlaybackPosition->setValue(static_cast<int>(std::ceil(control->GetPosition() / duration * 1000.0)));
    m_updating = false;
}

void TTextCueEditorForm::TrackBarChange(int value) {
    if (m_updating || !Item())
        return;
    // Step 333 of a 200 second item gives 66.6, cut to 66.
    Seek(std::trunc(std::min(value, 1000) / 1000.0 * Item()->GetDuration()));
}

} // namespace kestrova
