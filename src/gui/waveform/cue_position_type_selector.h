#pragma once
// What a widget offers when it lets the user drag a cue position type onto a waveform view (the
// cue buttons of the editors). Found on the drag's source widget.

#include "core/guid.h"
#include "core/item_enums.h"

namespace kestrova {

class ICuePositionTypeSelector {
public:
    static constexpr TGUID IID = TGUID::Parse("{A05B16A6-44DA-4307-9DCF-DF6CC685994F}");
    virtual ~ICuePositionTypeSelector() = default;
    // False when the widget has no type to give now.
    virtual bool GetSelectedPositionType(TCuePositionType& oType) = 0;
};

} // namespace kestrova
