#pragma once
// The progress bar of a playing item: elapsed, remaining and outro zones, and the ramp bar
// counting towards the ramp positions. Players, the global progress bar, playlist rows and the
// voice-track recorder paint it.

#include "core/contracts/audio_source.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist_item.h"
#include "gui/options/option_enums.h"
#include "gui/options/option_values.h"

#include <QRect>

class QPainter;

namespace kestrova {

// Options read: pboRamp, pboSplit, pboNearestRamp (pboEnabled is the caller's test). Without
// a cueable item and source the bar is idle.
void DrawItemProgressBar(IPlaylistItem* item, IInstanceData* instance, IAudioSource* source,
                         bool doubleBuffered, bool hookMode, TProgressBarOptions options,
                         const TProgressBarColors& colors, const QRect& rect, QPainter& canvas);

} // namespace kestrova
