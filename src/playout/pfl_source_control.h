#pragma once
// TPFLSourceControl: pre-listening on a separate output. It counts the instance's concurrent
// pre-listens while it plays, so that the PFL-on and PFL-off events come once each.

#include "playout/source_control_kind.h"

namespace kestrova {

class TPFLSourceControl : public TSourceControlKind<TPFLSourceControl> {
    KESTROVA_CLASS(TPFLSourceControl)
public:
    // A pre-listened item ends at its cue-out and rewinds.
    static constexpr TSourceControlOptions kOptions{scoAutoCueOut, scoAutoRewind};

protected:
    using TSourceControlKind::TSourceControlKind;
    template <class U, class... A> friend TRef<U> New(A&&...);

    // Post "PFLSOURCECONTROL_START" / "PFLSOURCECONTROL_STOP" with the item and the new count.
    void DoStarted() override;
    void DoStopped() override;
};

} // namespace kestrova
