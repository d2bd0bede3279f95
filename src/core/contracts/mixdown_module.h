#pragma once
// The modules a playlist view offers its mixing entries for, found among the instance's modules
// by these interfaces: the mixdown module renders a playlist into a file with dialogs of its
// own; the mix editor module marks that the view's mix editor entries are served (the view
// hands the chosen items to its OnMixEditor handler).

#include "core/contracts/playlist.h"
#include "core/interface.h"

namespace kestrova {

class IMixdownModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{F829D656-5E1F-460A-8D7D-BD2B076E9F3E}");
    // Shows the mixdown dialog for the playlist modally.
    virtual void ShowMixdown(const TRef<IPlaylist>& iPlaylist) = 0;
};

class IMixEditorModule : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{0C198EAA-0F12-4007-B4DF-0DE58F7899D5}");
};

} // namespace kestrova
