#pragma once
// Actions that put a playlist file into a playout playlist: load it in place of the content,
// insert it at the next index or append it, and for two of them start playback afterwards.
// The file is read through the importer of its type before the playout playlist is touched.

#include "playout/file_actions.h"
#include "playout/playlist_placement.h"

#include <string>

namespace kestrova {

class TBasePlaylistAction : public TBaseFileAction {
    KESTROVA_CLASS(TBasePlaylistAction)
public:
    using TBaseFileAction::TBaseFileAction;

    static std::string GetClassCategory();

    // The file types the registered playlist importers accept.
    std::string GetFileFilter() override;

protected:
    // Reads the (expanded) file and puts it in as iPlacement says.
    void PlaceFile(TPlaylistPlacement iPlacement, int32_t iPlaylist, int32_t iTimeOffset);
};

// One playlist kind: its description and where it puts the file.
template <TPlaylistPlacement Placement> class TPlaylistFileAction : public TBasePlaylistAction {
public:
    using TBasePlaylistAction::TBasePlaylistAction;

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override {
        PlaceFile(Placement, iPlaylist, iTimeOffset);
    }
};

class TLoadPlaylistAction : public TPlaylistFileAction<TPlaylistPlacement::ppLoad> {
    KESTROVA_CLASS(TLoadPlaylistAction)
public:
    using TPlaylistFileAction::TPlaylistFileAction;
    static std::string GetClassDescription();
};

class TLoadAndPlayPlaylistAction : public TPlaylistFileAction<TPlaylistPlacement::ppLoadAndPlay> {
    KESTROVA_CLASS(TLoadAndPlayPlaylistAction)
public:
    using TPlaylistFileAction::TPlaylistFileAction;
    static std::string GetClassDescription();
};

class TInsertPlaylistAction : public TPlaylistFileAction<TPlaylistPlacement::ppInsert> {
    KESTROVA_CLASS(TInsertPlaylistAction)
public:
    using TPlaylistFileAction::TPlaylistFileAction;
    static std::string GetClassDescription();
};

class TInsertAndPlayPlaylistAction
    : public TPlaylistFileAction<TPlaylistPlacement::ppInsertAndPlay> {
    KESTROVA_CLASS(TInsertAndPlayPlaylistAction)
public:
    using TPlaylistFileAction::TPlaylistFileAction;
    static std::string GetClassDescription();
};

class TAppendPlaylistAction : public TPlaylistFileAction<TPlaylistPlacement::ppAppend> {
    KESTROVA_CLASS(TAppendPlaylistAction)
public:
    using TPlaylistFileAction::TPlaylistFileAction;
    static std::string GetClassDescription();
};

} // namespace kestrova
