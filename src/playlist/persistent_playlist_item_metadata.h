/*
 * Holds three per-entry values behind locked accessors, and tells observers which kind of value
 * changed through the change flag each setter passes. State and flags have a bit of their own,
 * while the ID reports a general change. Assigning and loading work on the fields directly.
 */
#pragma once
// TPersistentPlaylistItemMetadata: an entry's identity within its playlist, its play state and
// flags; the part of a playlist's per-entry data that documents store.

#include "core/contracts/playlist_item_metadata.h"

namespace kestrova {

class TPersistentPlaylistItemMetadata : public TPersistentListItemMetadata,
                                        public virtual IPersistentPlaylistItemMetadata {
    KESTROVA_CLASS(TPersistentPlaylistItemMetadata)
public:
    explicit TPersistentPlaylistItemMetadata(const TInstanceRef& iInstance,
                                             TPersistentList* iList = nullptr);

    std::string GetUniqueID() override { return LockedGetString(m_uniqueID); }
    void SetUniqueID(const std::string& iValue) override {
        LockedSetString(m_uniqueID, iValue, cdAll);
    }
    TPlaylistItemState GetState() override { return LockedGet(m_state); }
    void SetState(TPlaylistItemState iValue) override { LockedSet(m_state, iValue, kStateChanged); }
    TPlaylistItemFlags GetFlags() override { return LockedGet(m_flags); }
    void SetFlags(TPlaylistItemFlags iValue) override { LockedSet(m_flags, iValue, kFlagsChanged); }

    // TPlaylist::kRecalculatingMetadataFlags repeats this bit and the next as 0x4 and 0x10. Change
    // them together, or a new state or flag set no longer makes the playlist recalculate its
    // times.
    static constexpr TChangeFlags kStateChanged = 0x4;
    static constexpr TChangeFlags kFlagsChanged = 0x10;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_uniqueID;
    // The same default that loading falls back to when the state is missing or its text is
    // unknown.
    TPlaylistItemState m_state = pisNormal;
    TPlaylistItemFlags m_flags;
};

} // namespace kestrova
