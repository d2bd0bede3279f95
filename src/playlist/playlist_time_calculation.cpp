#include "playlist/playlist.h"

namespace kestrova {

// The time calculation fills this: start times, totals and end time of the playlist.
void TPlaylist::CalculateTimes(TDateTime iBaseTime) {}

// The time calculation fills this too: it needs the calculated start times.
void TPlaylist::SkipToTime(TDateTime iTime) {}

} // namespace kestrova
