#pragma once
// Actions that put an audio file into a playout playlist as its next item: TPlayFileAction also
// starts it, TInsertFileAction only inserts it. TBaseFileAction is the base of every action whose
// text is a file name (the playlist kinds build on it too).

#include "core/contracts/action.h"
#include "playout/string_actions.h"

#include <string>

namespace kestrova {

class TBaseFileAction : public TBaseStringAction, public virtual IFileAction {
    KESTROVA_CLASS(TBaseFileAction)
public:
    using TBaseStringAction::TBaseStringAction;

    std::string GetDataCaption() override;
    // "All files|*.*"
    std::string GetFileFilter() override;

protected:
    std::string GetDataElementName() override { return "Filename"; }
};

class TFileAction : public TBaseFileAction {
    KESTROVA_CLASS(TFileAction)
public:
    using TBaseFileAction::TBaseFileAction;

    static std::string GetClassCategory();

    // The audio files the instance knows, then all files.
    std::string GetFileFilter() override;

protected:
    // Inside the playlist's update bracket: the (expanded) file's item goes to the playlist's
    // next index; with iStart the playlist then plays it, at once when something plays already.
    // An invalid playlist raises before anything changes; a file that cannot be made an item
    // raises once the bracket is closed, the playlist unchanged.
    void InsertFile(int32_t iPlaylist, int32_t iTimeOffset, bool iStart);
};

class TPlayFileAction : public TFileAction {
    KESTROVA_CLASS(TPlayFileAction)
public:
    using TFileAction::TFileAction;

    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override {
        InsertFile(iPlaylist, iTimeOffset, true);
    }
};

class TInsertFileAction : public TFileAction {
    KESTROVA_CLASS(TInsertFileAction)
public:
    using TFileAction::TFileAction;

    static std::string GetClassDescription();

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override {
        InsertFile(iPlaylist, iTimeOffset, false);
    }
};

} // namespace kestrova
