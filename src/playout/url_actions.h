#pragma once
// Actions that put a network location into a playout playlist. TBaseURLAction keeps the URL and
// the title the built item gets (the network-file actions build on it too); the stream kinds
// add a duration and put a stream item at the playlist's next index, TPlayStreamAction also
// starts it.

#include "core/contracts/action.h"
#include "playout/base_action.h"

#include <string>

namespace kestrova {

class TBaseURLAction : public TBaseAction, public virtual IURLAction {
    KESTROVA_CLASS(TBaseURLAction)
    KESTROVA_PROPERTIES()
public:
    using TBaseAction::TBaseAction;

    std::string GetURL() override;
    void SetURL(const std::string& iValue) override;
    std::string GetItemTitle() override;
    void SetItemTitle(const std::string& iValue) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    // "URL" and "ItemTitle" take their texts; a field the element does not name keeps its value.
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "URL" always, "ItemTitle" when not empty.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

private:
    std::string m_url;
    std::string m_itemTitle;
};

class TBaseStreamAction : public TBaseURLAction, public virtual IStreamAction {
    KESTROVA_CLASS(TBaseStreamAction)
    KESTROVA_PROPERTIES()
public:
    using TBaseURLAction::TBaseURLAction;

    static std::string GetClassCategory();

    // "<kind> (<item title>)", or with the URL when the title is empty.
    std::string GetCaption() override;
    double GetDuration() override;
    void SetDuration(double iValue) override;

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override;
    void DoLoadFromXML(const XmlNode& iXML) override;
    // "Duration" only above 0, as the time-value text.
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override;

    // Inside the playlist's update bracket: a stream item for the (expanded) URL goes to the
    // playlist's next index; with iStart the playlist then plays it, at once when something
    // plays already. An invalid playlist raises before anything changes.
    void InsertStream(int32_t iPlaylist, int32_t iTimeOffset, bool iStart);

private:
    // Without a duration an item that plays until stopped, else a stream item of that length.
    TRef<IPlaylistItem> BuildItem(int32_t iTimeOffset);

    double m_duration = 0;
};

// One stream kind: whether it starts the stream it puts in.
template <bool Start> class TStreamKindAction : public TBaseStreamAction {
public:
    using TBaseStreamAction::TBaseStreamAction;

protected:
    void DoExecute(int32_t iPlaylist, int32_t iTimeOffset) override {
        InsertStream(iPlaylist, iTimeOffset, Start);
    }
};

class TPlayStreamAction : public TStreamKindAction<true> {
    KESTROVA_CLASS(TPlayStreamAction)
public:
    using TStreamKindAction::TStreamKindAction;
    static std::string GetClassDescription();
};

class TInsertStreamAction : public TStreamKindAction<false> {
    KESTROVA_CLASS(TInsertStreamAction)
public:
    using TStreamKindAction::TStreamKindAction;
    static std::string GetClassDescription();
};

} // namespace kestrova
