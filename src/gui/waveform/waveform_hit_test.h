#pragma once
// What lies under the mouse in a waveform view: the envelope's points and line, cue positions,
// cue data items, the waveform itself or the time ruler.

#include "core/contracts/cue_data.h"
#include "core/contracts/envelope.h"
#include "core/contracts/playlist_item.h"
#include "gui/options/option_enums.h"
#include "gui/waveform/waveform_mapping.h"

#include <QRect>

namespace kestrova {

enum TWaveformHitKind : int {
    whkNothing,
    whkWaveform,
    whkCuePosition,
    whkCueDataItem,
    whkEnvelopeLine,
    whkEnvelopePoint,
    whkTimeline,
};

struct TWaveformHitInfo {
    TWaveformHitKind Kind = whkNothing;
    int X = 0;
    int Y = 0;
    TTimeValue Time = 0;
    int Distance = 0; // from the mouse to the marker hit: X + Distance is the marker's pixel
    TCuePositionType PositionType = ptCueIn;
    TRef<ICueDataItem> CueDataItem;
    TRef<IEnvelopePoint> EnvelopePoint;
    bool LowerHalf = false;
    int Scroll = 0;
};

// Two passes, exact and then one pixel off, so a marker right under the mouse wins over a
// neighbour. Without a hit, the left edge grabs an unset Cue In and the right edge an unset
// Fade Out or Cue Out, so they can be pulled into the waveform.
TWaveformHitInfo WaveformHitTest(IPlaylistItem* item, const TWaveformZoom& zoom,
                                 const QRect& waveRect, const QRect& timelineRect,
                                 TWaveformOptions options, int x, int y);

} // namespace kestrova
