/*
 * Puts a playlist supplied by one callback into the playout control supplied by another, with one
 * switch branch for each way of placing it. Loading replaces the content through Assign, while
 * inserting and appending go through InsertList and Append. The placements that also start note
 * whether the control was playing before its content changes and pass that to
 * TBaseAction::StartPlayback afterwards.
 */
#include "playout/playlist_placement.h"

#include "playout/base_action.h"

#include <algorithm>

namespace kestrova {

namespace {

TRef<IBaseList> AsPlacedList(const TRef<IPlaylist>& iPlaylist) {
    return TRef<IBaseList>(iPlaylist.get());
}

} // namespace

void PlacePlaylist(TPlaylistPlacement iPlacement,
                   const std::function<TRef<IPlaybackControl>()>& iControl,
                   const std::function<TRef<IPlaylist>()>& iRead) {
    using enum TPlaylistPlacement;
    switch (iPlacement) {
    case ppLoad: {
        // A statement of its own, so that an exception from iRead leaves before iControl is even
        // called.
        TRef<IPlaylist> playlist = iRead();
        iControl()->Assign(AsPlacedList(playlist));
        return;
    }
    case ppLoadAndPlay: {
        // No bracket: a change of the playing state between the read and the start only
        // chooses between moving on and starting, and either is safe on both states.
        TRef<IPlaybackControl> control = iControl();
        const bool wasPlaying = control->IsPlaying();
        TRef<IPlaylist> playlist = iRead();
        control->Assign(AsPlacedList(playlist));
        TBaseAction::StartPlayback(*control, wasPlaying);
        return;
    }
    case ppInsert:
    case ppInsertAndPlay: {
        const bool play = iPlacement == ppInsertAndPlay;
        TRef<IPlaylist> playlist = iRead();
        TRef<IPlaybackControl> control = iControl();
        TUpdateBracket bracket(control.get());
        const bool wasPlaying = play && control->IsPlaying();
        // A next index below 0 is raised to 0: -1 inserts at the front, while 4 stays 4.
        const int32_t index = std::max(control->GetNextIndex(), 0);
        control->InsertList(index, AsPlacedList(playlist), true);
        if (play)
            TBaseAction::StartPlayback(*control, wasPlaying);
        return;
    }
    case ppAppend: {
        TRef<IPlaylist> playlist = iRead();
        iControl()->Append(AsPlacedList(playlist), true);
        return;
    }
    }
}

} // namespace kestrova
