/*
 * Supplies the texts of the playlist actions and the one routine through which they put a file
 * into a playout playlist. DoExecute of each action calls PlaceFile with a placement fixed at
 * compile time, and PlaceFile passes it on to PlacePlaylist together with two callables, one that
 * fetches the playout playlist and one that reads the file.
 */
#include "playout/playlist_actions.h"

#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/exceptions.h"
#include "core/translate.h"
#include "playlist/playlist_import_filter.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBasePlaylistAction)
KESTROVA_CLASS_IMPL(TLoadPlaylistAction)
KESTROVA_CLASS_IMPL(TLoadAndPlayPlaylistAction)
KESTROVA_CLASS_IMPL(TInsertPlaylistAction)
KESTROVA_CLASS_IMPL(TInsertAndPlayPlaylistAction)
KESTROVA_CLASS_IMPL(TAppendPlaylistAction)

std::string TBasePlaylistAction::GetClassCategory() {
    return _("Playlist");
}

std::string TBasePlaylistAction::GetFileFilter() {
    return GetPlaylistImportFilterText(Instance());
}

void TBasePlaylistAction::PlaceFile(TPlaylistPlacement iPlacement, int32_t iPlaylist,
                                    int32_t iTimeOffset) {
    // Handing over callables instead of finished values leaves the moment and order of both steps
    // to PlacePlaylist. They capture this call's parameters by reference, so they must not be kept
    // beyond it.
    PlacePlaylist(
        iPlacement, [&] { return GetPlaybackControl(iPlaylist); },
        [&] {
            IFactory* factory = Instance()->GetFactory();
            if (!factory)
                throw Exception(_("No factory"));
            return factory->CreatePlaylistFromFile(ExpandVariables(GetData(), iTimeOffset));
        });
}

std::string TLoadPlaylistAction::GetClassDescription() {
    return _("Load playlist");
}

std::string TLoadAndPlayPlaylistAction::GetClassDescription() {
    return _("Load and play playlist");
}

std::string TInsertPlaylistAction::GetClassDescription() {
    return _("Insert playlist");
}

std::string TInsertAndPlayPlaylistAction::GetClassDescription() {
    return _("Insert and play playlist");
}

std::string TAppendPlaylistAction::GetClassDescription() {
    return _("Append playlist");
}

} // namespace kestrova
