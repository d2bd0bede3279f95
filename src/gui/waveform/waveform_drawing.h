#pragma once
// One frame of the waveform views and their time ruler, drawn into off-screen images: the peaks
// scaled by what the listener hears (amplification, volume envelope, fade), the unscaled peaks
// dimmed behind them, the envelope, the play position, the cue positions and the cue data.

#include "core/contracts/envelope.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "core/item_enums.h"
#include "gui/options/option_enums.h"
#include "gui/waveform/waveform_skin.h"

#include <QImage>
#include <QRect>

class QPainter;

namespace kestrova {

struct TWaveformFrame {
    IInstanceData* Instance = nullptr;
    QRect Rect;
    const TSingleArray* Data = nullptr; // one peak per column of Rect
    IEnvelope* WorkEnvelope = nullptr;  // shown instead of the item's while a point moves
    TCuePositionType DragType = ptCueIn;
    TTimeValue DragPosition = -1; // shown instead of DragType's position when >= 0
    bool Focused = false;
    TTimeValue Position = -1; // the play position, -1 when none
    double Resolution = 0;    // pixels per second
    TTimeValue Offset = 0;    // the time at the left edge
    IPlaylistItem* Item = nullptr;
    const TWaveformSkin* Skin = nullptr;
    TWaveformOptions Options;
};

// Raises when Data does not hold one value per column.
void DrawWaveformPeaks(QPainter& canvas, const TWaveformFrame& frame);

// The ruler over the whole image; timeOffset > 0 shows times before it as negative.
void DrawWaveformTimeline(QImage& bitmap, const TWaveformSkin& skin, int scroll,
                          TTimeValue timeOffset, TTimeValue position, double resolution);
void ClearWaveformTimeline(QImage& bitmap, const TWaveformSkin& skin, bool active);
// The ruler's height: the timeline font's text height plus 4.
int TimelineHeight(const TWaveformSkin& skin);
void SetTimelineBitmapHeight(QImage& bitmap, const TWaveformSkin& skin);

} // namespace kestrova
