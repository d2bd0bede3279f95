#pragma once
// TCommandPlaylistItem: a command text that the playout hands to the remote controller when the
// automation reaches the item. It takes no time in the playlist unless the user says otherwise.

#include "core/contracts/playlist_item_kinds.h"
#include "playlist/playlist_item.h"

namespace kestrova {

class TCommandPlaylistItem : public TPlaylistItem, public virtual ICommandPlaylistItem {
    KESTROVA_CLASS(TCommandPlaylistItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "Command"; }
    static std::string GetClassDescription();

    void AfterConstruction() override;

    std::string GetCommand() override { return LockedGetString(m_command); }
    void SetCommand(const std::string& iValue) override {
        LockedSetString(m_command, iValue, kDataChanged);
    }

protected:
    // Raises EIntfCastError for a source that is no command item, after the base values.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override;
    void DoLoad(const TRef<IPersistentObject>& iSource) override;
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override;

private:
    std::string m_command;
};

} // namespace kestrova
