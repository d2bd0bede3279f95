/*
 * Supplies a small item, metadata and list family together with the fixture that makes them
 * loadable. Saving an item writes its class name into the entry; loading a list looks that name up
 * in the factory under the list's item category, and the fixture registers TTestItem there.
 * Setters go through the locked helpers with a change flag, while the load, save and assign
 * overrides work on the fields directly. The factory must be set on the instance before a list is
 * loaded and is taken off again in TearDown.
 */
#pragma once
// Doubles of the persistent-list tests: a "TestItem" class with one property of every streamed
// kind, metadata with a note, lists "TestList" (with and without metadata) and "Playlist", and
// the instance's factory with the item class registered.

#include "core/factory.h"
#include "core/persistent_list.h"
#include "core/persistent_storage.h"
#include "list_test_support.h"

#include <map>

namespace kestrova::test {

// SetUp registers the item class under this ID and TTestList returns it as its item category; with
// two different IDs a load could not find the class.
inline constexpr TGUID kTestItemCategory = TGUID::Parse("{5C0E7A52-3B1D-4F0A-8E2B-6D9F1A7C4E21}");

enum TTestOption : uint8_t { toFirst, toSecond };

// The test item: Title, Duration and Timing as a playlist item has them, and one property of
// each other kind. The set Options has no table entry, as sets are not streamed.
class TTestItem : public TPersistentListItem {
    KESTROVA_CLASS(TTestItem)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItem::TPersistentListItem;
    // The tests' XML has to use exactly this spelling, as "testitem" is refused as an unknown
    // class.
    static std::string GetClassID() { return "TestItem"; }

    std::string GetTitle() { return LockedGetString(m_title); }
    // The setters of this class all pass 1 as their flag, whereas the note of TTestMetadata passes
    // 2, so a test can tell the two apart.
    void SetTitle(const std::string& v) { LockedSetString(m_title, v, 1); }
    double GetDuration() { return LockedGetDouble(m_duration); }
    void SetDuration(double v) { LockedSetDouble(m_duration, v, 1); }
    TTiming GetTiming() { return LockedGet(m_timing); }
    void SetTiming(TTiming v) { LockedSet(m_timing, v, 1); }
    TDateTime GetCreated() { return LockedGetDateTime(m_created); }
    void SetCreated(TDateTime v) { LockedSetDateTime(m_created, v, 1); }
    uint32_t GetFlags() { return LockedGet(m_flags); }
    void SetFlags(uint32_t v) { LockedSet(m_flags, v, 1); }
    int32_t GetPosition() { return LockedGetInteger(m_position); }
    void SetPosition(int32_t v) { LockedSetInteger(m_position, v, 1); }
    int32_t GetCounter() { return LockedGetInteger(m_counter); }
    void SetCounter(int32_t v) { LockedSetInteger(m_counter, v, 1); }
    bool GetEnabled() { return LockedGetBoolean(m_enabled); }
    void SetEnabled(bool v) { LockedSetBoolean(m_enabled, v, 1); }
    TPlaylistItemType GetItemType() { return LockedGet(m_itemType); }
    void SetItemType(TPlaylistItemType v) { LockedSet(m_itemType, v, 1); }
    uint8_t options = 0; // a set: bits of TTestOption

    // Stays at -1 until DoAssign runs with a TTestItem as its source.
    int32_t sourceBracketsDuringAssign = -1;
    int32_t OpenBrackets() const { return UpdateCount(); }

protected:
    // Reads the source's fields without its getters, relying on the bracket that Assign holds on
    // the source. Writing the fields directly also avoids a change for each property. A source of
    // another class copies nothing here, but the base class still gets its turn.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        if (auto source = Supports<TTestItem>(iItem)) {
            sourceBracketsDuringAssign = source->OpenBrackets();
            m_title = source->m_title, m_duration = source->m_duration, m_timing = source->m_timing;
            m_created = source->m_created, m_flags = source->m_flags,
            m_position = source->m_position;
            m_counter = source->m_counter, m_enabled = source->m_enabled,
            m_itemType = source->m_itemType;
            options = source->options;
        }
        TPersistentListItem::DoAssign(iItem);
    }
    // Only the title and counter are stored in XML; the other fields keep their values. An entry
    // without a counter gets 0, as atoi returns that for an empty string.
    void DoLoadFromXML(const XmlNode& iXML) override {
        m_title = iXML.GetAttribute("Title");
        m_counter = std::atoi(iXML.GetAttribute("Counter").c_str());
    }
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override {
        XmlElement element = iDocument->CreateElement("TestItem");
        // A load picks the class by this attribute. The tests compare the saved text exactly, so
        // the attributes must stay in the order Class, Title, Counter.
        element.SetAttribute("Class", GetObjectClassID());
        element.SetAttribute("Title", m_title);
        element.SetAttribute("Counter", std::to_string(m_counter));
        return element;
    }

private:
    std::string m_title;
    double m_duration = 0;
    TTiming m_timing = timNormal;
    TDateTime m_created;
    uint32_t m_flags = 0;
    // Starts at 0 and not at the -1 that the property table gives as default, so a new item's
    // position differs from the default.
    int32_t m_position = 0;
    int32_t m_counter = 0;
    bool m_enabled = false;
    TPlaylistItemType m_itemType = pitUnknown;
};

inline KESTROVA_CLASS_IMPL(TTestItem)

    inline const TPropertyTable& TTestItem::Properties() {
    // Built on the first call and then shared by all items. It continues the table of the base
    // class, and its nine entries plus Class make up the 10 keys that the value tree test counts.
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {Property<TTestItem>("Title", &TTestItem::GetTitle, &TTestItem::SetTitle),
         Property<TTestItem>("Duration", &TTestItem::GetDuration, &TTestItem::SetDuration),
         Property<TTestItem>("Timing", &TTestItem::GetTiming, &TTestItem::SetTiming),
         Property<TTestItem>("Created", &TTestItem::GetCreated, &TTestItem::SetCreated),
         Property<TTestItem>("Flags", &TTestItem::GetFlags, &TTestItem::SetFlags),
         Property<TTestItem>("Position", &TTestItem::GetPosition, &TTestItem::SetPosition)
             .WithDefault(-1),
         Property<TTestItem>("Counter", &TTestItem::GetCounter, &TTestItem::SetCounter),
         Property<TTestItem>("Enabled", &TTestItem::GetEnabled, &TTestItem::SetEnabled),
         Property<TTestItem>("ItemType", &TTestItem::GetItemType, &TTestItem::SetItemType)});
    return table;
}

// Metadata with one streamed note, stored as an attribute of its element.
class TTestMetadata : public TPersistentListItemMetadata {
    KESTROVA_CLASS(TTestMetadata)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItemMetadata::TPersistentListItemMetadata;
    std::string GetNote() { return LockedGetString(m_note); }
    void SetNote(const std::string& v) { LockedSetString(m_note, v, 2); }

protected:
    // The note is read through the getter, which takes the source's lock; the base class is called
    // afterwards with the same source.
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        if (auto source = Supports<TTestMetadata>(iItem))
            m_note = source->GetNote();
        TPersistentListItemMetadata::DoAssign(iItem);
    }
    void DoLoadFromXML(const XmlNode& iXML) override { m_note = iXML.GetAttribute("Note"); }
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override {
        // The base class creates the element, and only the note is added to it.
        XmlElement element = TPersistentListItemMetadata::DoSaveAsXML(iDocument);
        element.SetAttribute("Note", m_note);
        return element;
    }

private:
    std::string m_note;
};

inline KESTROVA_CLASS_IMPL(TTestMetadata)

    inline const TPropertyTable& TTestMetadata::Properties() {
    // Holds the note alone and links to the table of the base class.
    static const TPropertyTable table(
        &TPersistentListItemMetadata::Properties(),
        {Property<TTestMetadata>("Note", &TTestMetadata::GetNote, &TTestMetadata::SetNote)});
    return table;
}

class TTestList : public TPersistentList {
    KESTROVA_CLASS(TTestList)
public:
    using TPersistentList::TPersistentList;
    // Used as the root element when saving and as part of the clipboard format name; TTestPlaylist
    // overrides nothing but this.
    std::string ClassXMLNodeName() const override { return "TestList"; }
    TGUID ClassGUID() const override {
        return TGUID::Parse("{8F1B6C2D-0A4E-4B7F-9D3C-2E5A7B9C1D40}");
    }
    TGUID ClassItemGUID() const override { return kTestItemCategory; }
};
inline KESTROVA_CLASS_IMPL(TTestList)

    // A test list that keeps a metadata object per item.
    class TTestMetadataList : public TTestList {
    KESTROVA_CLASS(TTestMetadataList)
public:
    using TTestList::TTestList;

protected:
    // Passes the list itself to the new metadata, which is how the metadata comes to share the
    // list's lock and report changes to it. The item is not needed here.
    TItem CreateItemMetadata(const TItem&) override {
        return TItem(New<TTestMetadata>(Instance(), this).get());
    }
};
inline KESTROVA_CLASS_IMPL(TTestMetadataList)

    class TTestPlaylist : public TTestList {
    KESTROVA_CLASS(TTestPlaylist)
public:
    using TTestList::TTestList;
    std::string ClassXMLNodeName() const override { return "Playlist"; }
};
inline KESTROVA_CLASS_IMPL(TTestPlaylist)

class TPersistentFixture : public TListFixture {
protected:
    void SetUp() override {
        // The base SetUp has to come first, because the factory is built on the instance.
        TListFixture::SetUp();
        factory = std::make_unique<TFactory>(*instance);
        factory->RegisterClass(kTestItemCategory, GetFactoryClass(TTestItem::Class()), 0);
        instance->SetFactory(factory.get());
    }
    void TearDown() override {
        // The instance holds a plain pointer to the factory, so it is cleared before the base
        // class takes down its part.
        instance->SetFactory(nullptr);
        TListFixture::TearDown();
    }

    TRef<TTestItem> NewItem(const std::string& title, int32_t counter = 0) {
        // The two setters run before the caller can observe the item, so a test that observes it
        // later starts from a finished item.
        auto item = New<TTestItem>(Inst());
        item->SetTitle(title);
        item->SetCounter(counter);
        return item;
    }
    template <class TList = TTestList>
    TRef<TList> NewList(std::initializer_list<std::string> titles = {}) {
        // Each title becomes a new item with counter 0, in the order given; without titles the
        // list stays empty.
        auto list = New<TList>(Inst());
        for (const auto& title : titles)
            list->Add(IBaseList::TItem(NewItem(title).get()));
        return list;
    }
    static std::vector<std::string> Titles(IBaseList& list) {
        std::vector<std::string> titles;
        // The cast result is used unchecked, so every item in the list must be a TTestItem.
        for (int32_t i = 0; i < list.GetCount(); ++i)
            titles.push_back(Supports<TTestItem>(list.GetListItem(i))->GetTitle());
        return titles;
    }

    // Owned by the fixture, so it outlives the test body and TearDown; the instance only borrows
    // it.
    std::unique_ptr<TFactory> factory;
};

} // namespace kestrova::test
