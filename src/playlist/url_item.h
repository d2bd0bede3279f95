#pragma once
// The URL the URL and stream items open and the time-out both stream kinds keep, as mix-ins
// over the item base each kind builds on (TBase): each carries its value, the accessors and
// its place in copies and stored forms, after the base's own.

#include "core/contracts/playlist_item_kinds.h"
#include "core/persistent_storage.h"
#include "core/xml.h"
#include "playlist/internal/stream_item_parts.h"

#include <string>

namespace kestrova {

template <class TBase> class TURLItem : public TBase, public virtual IURLPlaylistItem {
public:
    using TBase::TBase;

    std::string GetURL() override { return this->LockedGetString(m_url); }
    // Player threads read the URL while views change it: stored under the lock, and a new
    // value is reported like every other change of the item.
    void SetURL(const std::string& iValue) override { this->LockedSetString(m_url, iValue, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        TBase::DoAssign(iItem);
        if (auto source = Supports<IURLPlaylistItem>(iItem))
            m_url = source->GetURL();
    }
    // A missing "URL" keeps the current one.
    void DoLoadFromXML(const XmlNode& iXML) override {
        TBase::DoLoadFromXML(iXML);
        for (const XmlElement& child : iXML.ChildElements())
            if (child.NodeName() == "URL")
                m_url = child.Text();
    }
    void DoLoad(const TRef<IPersistentObject>& iSource) override {
        TBase::DoLoad(iSource);
        m_url = iSource ? iSource->FindString("URL", "") : std::string();
    }
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override {
        XmlElement element = TBase::DoSaveAsFilteredXML(iDocument, iFilter);
        XMLAddTextElement(element, "URL", m_url);
        return element;
    }
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override {
        TRef<IPersistentObject> result = TBase::DoSaveFiltered(iFilter);
        result->SetString("URL", m_url);
        return result;
    }

    std::string m_url;
};

// TBase carries the URL.
template <class TBase> class TStreamTimeoutItem : public TBase, public virtual IStreamPlaylistItem {
public:
    using TBase::TBase;

    int32_t GetTimeout() override { return this->LockedGetInteger(m_timeout); }
    void SetTimeout(int32_t iValue) override { this->LockedSetInteger(m_timeout, iValue, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        TBase::DoAssign(iItem);
        if (auto source = Supports<IStreamPlaylistItem>(iItem))
            m_timeout = source->GetTimeout();
    }
    // Timeout is 0 unless the element holds one.
    void DoLoadFromXML(const XmlNode& iXML) override {
        TBase::DoLoadFromXML(iXML);
        m_timeout = LoadStreamTimeout(iXML);
    }
    void DoLoad(const TRef<IPersistentObject>& iSource) override {
        TBase::DoLoad(iSource);
        m_timeout = LoadStreamTimeout(iSource);
    }
    XmlElement DoSaveAsFilteredXML(const TRef<XmlDocument>& iDocument,
                                   TPlaylistItemDataFilter iFilter) override {
        XmlElement element = TBase::DoSaveAsFilteredXML(iDocument, iFilter);
        SaveStreamTimeout(element, m_timeout);
        return element;
    }
    TRef<IPersistentObject> DoSaveFiltered(TPlaylistItemDataFilter iFilter) override {
        TRef<IPersistentObject> result = TBase::DoSaveFiltered(iFilter);
        SaveStreamTimeout(result, m_timeout);
        return result;
    }

private:
    int32_t m_timeout = 0; // seconds; 0: not set
};

} // namespace kestrova
