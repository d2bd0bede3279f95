#pragma once
// TOnAirSourceControl: the control of a player on air and of the prebuffered next item. An item
// that fixes the time of day sets the program clock when it starts.

#include "playout/source_control_kind.h"

namespace kestrova {

class TOnAirSourceControl : public TSourceControlKind<TOnAirSourceControl> {
    KESTROVA_CLASS(TOnAirSourceControl)
public:
    // The owning player adds hook mode, automatic fade-out, logging and looping.
    static constexpr TSourceControlOptions kOptions{scoAutoCueOut, scoWorkActionLists};

    // The correction that makes a clock reading iNow (uncorrected) read iFixTime's time of day,
    // the nearer way round: within (-12 h, +12 h].
    static TDateTime TimeCorrectionFor(TDateTime iFixTime, TDateTime iNow);

protected:
    using TSourceControlKind::TSourceControlKind;
    template <class U, class... A> friend TRef<U> New(A&&...);

    void DoStarted() override;
};

} // namespace kestrova
