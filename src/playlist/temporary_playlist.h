#pragma once
// TTemporaryPlaylist: a short-lived working list whose times are never calculated.

#include "playlist/playlist.h"

namespace kestrova {

class TTemporaryPlaylist : public TPlaylist {
    KESTROVA_CLASS(TTemporaryPlaylist)
public:
    using TPlaylist::TPlaylist;
    void CalculateTimes(TDateTime iBaseTime) override {}
};

} // namespace kestrova
