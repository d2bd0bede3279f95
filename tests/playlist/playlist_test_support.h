#pragma once
// Doubles of the playlist tests: an action class stored in the factory's placeholder action
// lists, and a fixture with the test instance, the real factory and a recording observer.

#include "core/contracts/action.h"
#include "core/contracts/factory.h"
#include "core/factory.h"
#include "support/test_files.h"
#include "core/test_helpers.h"
#include "playlist/playlist_item.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace kestrova::test {

inline constexpr TGUID kTestActionCategory = TGUID::Parse("{9B7C20A6-80BC-43AB-8508-B1F6ED98E38B}");

// An action that only stores its caption.
class TTestAction : public TPersistentListItem {
    KESTROVA_CLASS(TTestAction)
    KESTROVA_PROPERTIES()
public:
    using TPersistentListItem::TPersistentListItem;
    static std::string GetClassID() { return "TestAction"; }

    std::string GetCaption() { return LockedGetString(m_caption); }
    void SetCaption(const std::string& v) { LockedSetString(m_caption, v, cdAll); }

protected:
    void DoAssign(const TRef<IPersistentListItem>& iItem) override {
        if (auto source = Supports<TTestAction>(iItem))
            m_caption = source->GetCaption();
    }
    void DoLoadFromXML(const XmlNode& iXML) override { m_caption = iXML.GetAttribute("Caption"); }
    XmlElement DoSaveAsXML(const TRef<XmlDocument>& iDocument) override {
        XmlElement element = iDocument->CreateElement("Action");
        element.SetAttribute("Class", GetObjectClassID());
        element.SetAttribute("Caption", m_caption);
        return element;
    }

private:
    std::string m_caption;
};
inline KESTROVA_CLASS_IMPL(TTestAction) inline const TPropertyTable& TTestAction::Properties() {
    static const TPropertyTable table(
        &TPersistentListItem::Properties(),
        {Property<TTestAction>("Caption", &TTestAction::GetCaption, &TTestAction::SetCaption)});
    return table;
}

// A kind of item with a class ID and description of its own.
class TTestPlaylistItem : public TPlaylistItem {
    KESTROVA_CLASS(TTestPlaylistItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "TestItem"; }
    static std::string GetClassDescription() { return "Test item"; }
};
inline KESTROVA_CLASS_IMPL(TTestPlaylistItem)

    // Compares text with the reference document tests/playlist/data/<name>; on a difference the
    // text is written beside it as <name>.actual for a person to compare.
    inline void ExpectGolden(const std::string& name, const std::string& text) {
    const std::string reference = std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
    const std::string actual = reference + ".actual";
    if (ReadBytes(reference) == text) {
        std::remove(actual.c_str());
        return;
    }
    WriteBytes(actual, text);
    ADD_FAILURE() << name << " differs from its reference; the text written is in " << actual;
}

class TPlaylistFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        factory->RegisterClass(IAction::IID, GetFactoryClass(TTestAction::Class()), 0);
        instance->SetFactory(factory.get());
        queue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
    }
    // Objects freed in the dispatcher thread (the last reference was a delivery's) let go of
    // the instance there; the instance owns that thread, so the test must drop it last.
    void TearDown() override {
        queue.reset();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance->SetFactory(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    TRef<TPlaylistItem> NewItem() { return New<TTestPlaylistItem>(Inst()); }
    TRef<TPlaylistItem> ItemFromXML(const std::string& xml) {
        auto item = NewItem();
        item->LoadFromXML(LoadXMLString(xml)->DocumentElement());
        return item;
    }
    // Sets every field of the item base, with an empty artist line and both action lists.
    void FillEveryField(IPlaylistItem& item) {
        TUpdateBracket bracket(&item);
        item.SetTitle("Morning Theme");
        item.GetArtists()->Add("Ann Example");
        item.GetArtists()->Add("");
        item.GetArtists()->Add("The Placeholders");
        item.SetComment("Fade early & keep it <short>");
        item.SetItemType(pitJingle);
        item.SetDuration(215.25);
        item.SetEndType("Cold");
        item.SetDatabase("MusicDB");
        item.SetDatabaseID("4711");
        item.SetPersistentDatabaseID("4711");
        item.SetExternalID("EXT-9");
        item.SetColor(0x0000FF);
        item.SetColored(true);
        item.GetAttributes()->AddValue("Year", "1999");
        item.GetAttributes()->AddValue("Label", "Kestrova Records");
        item.SetIconFilename("unknown.png");
        item.GetIconData()->SetBase64String("iVBORw0KGgo=");
        item.SetTiming(timHard);
        item.SetFixTime(TDateTime(14.5 / 24.0));
        item.SetOptions({pioNoLogging, pioLinked, pioCustomized});
        item.GetVolumeEnvelope()->AddPoint(2, -6, "");
        item.GetVolumeEnvelope()->AddPoint(200.5, -12.5f, "fade");
        AddAction(item.GetStartActions(), "Lights on");
        AddAction(item.GetStopActions(), "Lights off");
        AddAction(item.GetStopActions(), "Next hour");
    }

    // The item's element as GetFilteredXML gives it, without the declaration.
    static std::string ElementOf(IPlaylistItem& item, TPlaylistItemDataFilter filter = {}) {
        std::string text = item.GetFilteredXML(filter);
        const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
        EXPECT_EQ(text.compare(0, declaration.size(), declaration), 0) << text;
        return text.substr(std::min(text.size(), declaration.size()));
    }
    void AddAction(const TRef<IActionList>& list, const std::string& caption) {
        auto action = New<TTestAction>(Inst());
        action->SetCaption(caption);
        list->Add(TRef<IInterface>(action.get()));
    }

    // The change messages of object since the previous call: everything delivered before the
    // marker change that Invalidate posts now, since delivery keeps posting order.
    std::vector<TReceived> ChangesOf(TUpdateObject* object) {
        object->Invalidate();
        return recorder.TakeUpTo([object](const TReceived& r) {
            return r.sender == object->GetObjectID() && !r.data.empty() &&
                   r.data.back().AsLongWord() == cdForceUpdate;
        });
    }
    // The flags of each change message of that type, in order.
    std::vector<uint32_t> FlagsOf(TUpdateObject* object, const std::string& type) {
        std::vector<uint32_t> flags;
        for (const auto& received : ChangesOf(object))
            if (received.type == type && received.sender == object->GetObjectID())
                flags.push_back(received.data.back().AsLongWord());
        return flags;
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    std::unique_ptr<TDefaultMessageQueue> queue;
    TRecorder recorder;
};

} // namespace kestrova::test
