// Hour templates and their six item kinds: the XML texts of this and older versions, the
// document form, copies and clones, and the files the template editor writes.
#include "core/contracts/strings.h"
#include "core/factory.h"
#include "core/factory_class_adapter.h"
#include "core/persistent_storage.h"
#include "core/xml.h"
#include "db/templates/db_template_items.h"
#include "db_test_support.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <memory>

namespace kestrova {
namespace {

// 14:30:00 as a time of day.
constexpr double kTemplateTestFixTime = (14.0 * 3600 + 30 * 60) / 86400.0;

// Records the change flags each completed bracket of the item reported.
class TTemplateFlagProbeItem final : public TRandomDBTemplateItem {
public:
    using TRandomDBTemplateItem::TRandomDBTemplateItem;
    // Holds one entry for each NotifyChange call, in call order. It stays empty when a setter
    // reports nothing, which is how the test tells an unchanged value from a changed one.
    std::vector<TChangeFlags> Reported;

protected:
    // Reads the flags on entry and only then hands on to the base class, so what is recorded does
    // not depend on what the base does with the flags during its own notification.
    void NotifyChange() override {
        Reported.push_back(ChangeFlags());
        TRandomDBTemplateItem::NotifyChange();
    }
};

// Gives each test its own instance and factory with the six item kinds registered, and offers
// helpers that turn templates into text. Comparisons are made on these texts, so a failure prints
// both forms in full.
class DBTemplateTest : public ::testing::Test {
protected:
    // The factory is built from the instance, so the instance has to exist first. The item kinds
    // are registered before the test body runs, because reading a template looks up its items by
    // class name.
    void SetUp() override {
        m_instance = test::NewTestInstance();
        m_factory = std::make_unique<TFactory>(*m_instance);
        m_instance->SetFactory(m_factory.get());
        test::RegisterDBTemplateItemKinds(*m_factory);
    }
    // The order matters. The parts are released first, then the test checks that nothing else
    // still refers to the instance, and the factory is detached before it is destroyed so the
    // instance is not left pointing at a dead object. The check is an EXPECT, so the remaining
    // clean-up runs even when it fails.
    void TearDown() override {
        m_instance->ReleaseParts();
        EXPECT_TRUE(m_instance->WaitUntilSoleReference(5000));
        m_instance->SetFactory(nullptr);
        m_factory.reset();
        m_instance = nullptr;
    }

    TInstanceRef Inst() { return TInstanceRef(m_instance.get()); }
    TRef<TDBTemplate> NewTemplate() { return New<TDBTemplate>(Inst()); }

    // A template read from "<DBTemplate>" + iItems + "</DBTemplate>".
    TRef<TDBTemplate> FromXML(const std::string& iItems) {
        TRef<TDBTemplate> result = NewTemplate();
        // Loading takes the root element, not the document. The temporary document lives until the
        // end of this full expression, so the element stays valid during the whole load.
        result->LoadFromXML(
            LoadXMLString("<DBTemplate>" + iItems + "</DBTemplate>")->DocumentElement());
        return result;
    }
    // The counterpart of FromXML for the storage form: it loads what Save returned into a new,
    // empty template.
    TRef<TDBTemplate> FromDocument(const TRef<IPersistentStorage>& iDocument) {
        TRef<TDBTemplate> result = NewTemplate();
        result->Load(iDocument);
        return result;
    }
    // Uses one fixed set of output options, so two texts made here can be compared character by
    // character.
    static std::string XML(const TRef<TDBTemplate>& iTemplate) {
        return iTemplate->GetXMLUTF8(ofNone, false);
    }
    static std::string Document(const TRef<IPersistentStorage>& iNode) {
        return iNode->AsJSon(false, false);
    }

    // One item of every kind with every setting away from its default.
    std::vector<TRef<IDBTemplateItem>> EveryKind() {
        // The index n varies the settings from item to item. For n = 0 the item is optional with
        // soft timing, opener 100 and closer 200; for n = 1 it is not optional, has hard timing,
        // opener 101 and closer 201. Opener and closer lie in different ranges, so a mix-up of the
        // two would show in the text.
        auto setCommon = [](const TRef<IDBTemplateItem>& item, int n) {
            item->SetFixed(true);
            item->SetOptional(n % 2 == 0);
            item->SetTiming(n % 2 ? timHard : timSoft);
            item->SetFixTime(TDateTime(kTemplateTestFixTime));
            item->SetOpener(100 + n);
            item->SetCloser(200 + n);
            item->SetOpenerCloserContainer(true);
            return item;
        };
        auto random = New<TRandomDBTemplateItem>(Inst());
        random->SetFolder("12");
        random->SetItemType(pitJingle);
        // Values with special characters are used on purpose, so that a filter text altered on the
        // way through either stored form is noticed.
        random->GetAttributes()->AddValue("Genre", "!~Rock");
        random->GetAttributes()->AddValue("Mood", "%H");
        auto specific = New<TSpecificDBTemplateItem>(Inst());
        specific->SetItem("4711");
        auto container = New<TSubPlaylistContainerDBTemplateItem>(Inst());
        container->SetSubPlaylist(3);
        container->SetTitle("News block");
        // The line break inside the artist has to survive both stored forms; a writer or reader
        // that folds it into a space would change the text compared later.
        container->SetArtist("Desk A\nDesk B");
        container->SetItemType(pitNews);
        auto next = New<TNextFromSubPlaylistDBTemplateItem>(Inst());
        next->SetSubPlaylist(4);
        auto all = New<TAllFromSubPlaylistDBTemplateItem>(Inst());
        all->SetSubPlaylist(5);
        auto region = New<TRegionContainerDBTemplateItem>(Inst());
        // Two regions far apart are set. 255 is the highest region, the one to which a larger
        // number in the XML is reduced.
        region->SetSubPlaylist(2, 7);
        region->SetSubPlaylist(255, 9);
        region->SetTitle("Regional");
        region->SetArtist("Studio");
        region->SetItemType(pitVoice);
        region->SetAutoFillMethod(afmSilence);
        // The order is relied on elsewhere: EveryKindSurvivesBothStoredForms takes position 0 as
        // the random item and position 5 as the region container. The position is also the n of
        // setCommon, so moving an entry changes its timing, opener and closer.
        std::vector<TRef<IDBTemplateItem>> items = {
            TRef<IDBTemplateItem>(random), TRef<IDBTemplateItem>(specific),
            TRef<IDBTemplateItem>(container), TRef<IDBTemplateItem>(next),
            TRef<IDBTemplateItem>(all), TRef<IDBTemplateItem>(region)};
        for (size_t i = 0; i < items.size(); ++i)
            setCommon(items[i], static_cast<int>(i));
        return items;
    }
    // Adds the items in the given order. The template refers to the same item objects, so a later
    // change to an item shows in the template's text; WritesOnlyWhatDiffersFromTheDefaults depends
    // on this.
    TRef<TDBTemplate> TemplateOf(const std::vector<TRef<IDBTemplateItem>>& iItems) {
        TRef<TDBTemplate> result = NewTemplate();
        for (const auto& item : iItems)
            result->Add(TRef<IInterface>(item));
        return result;
    }
    // Every setting of an item, both stored forms together.
    static std::string Settings(const TRef<IDBTemplateItem>& iItem) {
        return iItem->GetXMLUTF8(ofNone) + " " + Document(iItem->Save());
    }

    TRef<test::TTestInstance> m_instance;
    // Owned here, while the instance is given a plain pointer. It must therefore be detached from
    // the instance before it is reset.
    std::unique_ptr<TFactory> m_factory;
};

// Runs a table of XML fragments. Each fragment is read into a template and checked by its own
// function, and then the template is written and read again to show that its text is stable.
TEST_F(DBTemplateTest, ItemsReadAsTheirTextsSay) {
    struct TCase {
        std::string Name;
        std::string XML;
        // Runs inside the loop below. A failed ASSERT in it returns from this function alone, so
        // the loop still goes on to the round trip and to the next case.
        std::function<void(const TRef<TDBTemplate>&)> Check;
    };
    // The check functions capture this shorthand by reference, so it has to live as long as the
    // table; both belong to this test body.
    auto item = [](const TRef<TDBTemplate>& t, int32_t i) { return t->GetItem(i); };
    const std::vector<TCase> cases = {
        {"no Class is a random item", "<DBTemplateItem Folder=\"3\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // The count is asserted first because the following lines take item 0 and would have
             // nothing to work on in an empty template.
             ASSERT_EQ(t->GetCount(), 1);
             EXPECT_EQ(item(t, 0)->GetObjectClassID(), "Random");
             EXPECT_EQ(Supports<IRandomDBTemplateItem>(item(t, 0))->GetFolder(), "3");
         }},
        {"category kinds of older versions",
         "<DBTemplateItem Class=\"CategoryContainer\"/><DBTemplateItem "
         "Class=\"AllFromCategory\"/><DBTemplateItem Class=\"NextFromCategory\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // Three old names have to give three items in the same order. The class IDs checked
             // below are the present ones, so a template with old names is written back with the
             // new names.
             ASSERT_EQ(t->GetCount(), 3);
             EXPECT_EQ(item(t, 0)->GetObjectClassID(), "SubPlaylistContainer");
             EXPECT_EQ(item(t, 1)->GetObjectClassID(), "AllFromSubPlaylist");
             EXPECT_EQ(item(t, 2)->GetObjectClassID(), "NextFromSubPlaylist");
         }},
        {"unknown class skipped",
         "<DBTemplateItem Class=\"Foo\"/><DBTemplateItem Class=\"Specific\" Item=\"8\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // An element of unknown class gives neither an item nor an error, and the reading
             // goes on with the next element. It is also gone from the text written afterwards, so
             // saving such a template drops it.
             ASSERT_EQ(t->GetCount(), 1);
             EXPECT_EQ(XML(t).find("Foo"), std::string::npos);
         }},
        {"child Fixed on", "<DBTemplateItem Class=\"Random\"><Fixed>on</Fixed></DBTemplateItem>",
         [&](const TRef<TDBTemplate>& t) { EXPECT_TRUE(item(t, 0)->GetFixed()); }},
        {"child Fixed off beats the attribute",
         "<DBTemplateItem Class=\"Random\" Fixed=\"1\" Optional=\"1\"><Fixed>off</Fixed>"
         "</DBTemplateItem>",
         [&](const TRef<TDBTemplate>& t) {
             // The attribute says 1 and the child element says off, and the child wins. Optional
             // has no child element here, so its attribute still counts.
             EXPECT_FALSE(item(t, 0)->GetFixed());
             EXPECT_TRUE(item(t, 0)->GetOptional());
         }},
        {"Timing in the wrong case keeps the current timing",
         "<DBTemplateItem Class=\"Random\" Timing=\"hard\" FixTime=\"14:30:00\"/>",
         [&](const TRef<TDBTemplate>& t) { EXPECT_EQ(item(t, 0)->GetTiming(), timNormal); }},
        {"Timing and FixTime", "<DBTemplateItem Timing=\"Hard\" FixTime=\"14:30:00\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // The element has no Class, so this also covers the timing attributes on an item that
             // became random by default.
             EXPECT_EQ(item(t, 0)->GetTiming(), timHard);
             // The value is a fraction of a day: 52200 of 86400 seconds, about 0.604167. The
             // tolerance of 1e-9 days is less than a tenth of a millisecond.
             EXPECT_NEAR(item(t, 0)->GetFixTime().Value, kTemplateTestFixTime, 1e-9);
         }},
        {"FixTime of an older locale with AM/PM",
         "<DBTemplateItem Timing=\"Soft\" FixTime=\"2:30:00 PM\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // 2:30 PM has to give the same fraction as 14:30:00, so the marker adds twelve hours.
             EXPECT_NEAR(item(t, 0)->GetFixTime().Value, kTemplateTestFixTime, 1e-9);
         }},
        {"FixTime of an older locale with dots",
         "<DBTemplateItem Timing=\"Soft\" FixTime=\"14.30.00\"/>",
         [&](const TRef<TDBTemplate>& t) {
             EXPECT_NEAR(item(t, 0)->GetFixTime().Value, kTemplateTestFixTime, 1e-9);
         }},
        {"FixTime that is no time", "<DBTemplateItem Timing=\"Soft\" FixTime=\"soon\"/>",
         [&](const TRef<TDBTemplate>& t) { EXPECT_EQ(item(t, 0)->GetFixTime().Value, 0); }},
        {"Opener and Closer that are no numbers",
         "<DBTemplateItem Opener=\"x\" Closer=\"-\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // Text that cannot be read as a number gives 0 and raises no error, so one damaged
             // attribute does not stop the whole template from loading.
             EXPECT_EQ(item(t, 0)->GetOpener(), 0);
             EXPECT_EQ(item(t, 0)->GetCloser(), 0);
         }},
        {"random Type exact", "<DBTemplateItem Type=\"Jingle\"/><DBTemplateItem Type=\"jingle\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // Type names are matched with their exact case: "Jingle" is found, while "jingle"
             // falls back to the unknown type.
             EXPECT_EQ(Supports<IRandomDBTemplateItem>(item(t, 0))->GetItemType(), pitJingle);
             EXPECT_EQ(Supports<IRandomDBTemplateItem>(item(t, 1))->GetItemType(), pitUnknown);
         }},
        {"random older child elements",
         "<DBTemplateItem><Folder>9</Folder><Type>Music</Type></DBTemplateItem>",
         [&](const TRef<TDBTemplate>& t) {
             // Folder and Type may also stand as child elements; without attributes of these
             // names, their texts are taken.
             auto random = Supports<IRandomDBTemplateItem>(item(t, 0));
             EXPECT_EQ(random->GetFolder(), "9");
             EXPECT_EQ(random->GetItemType(), pitMusic);
         }},
        {"Category only / with SubPlaylist",
         "<DBTemplateItem Class=\"NextFromSubPlaylist\" Category=\"3\"/>"
         "<DBTemplateItem Class=\"NextFromSubPlaylist\" Category=\"3\" SubPlaylist=\"5\"/>",
         [&](const TRef<TDBTemplate>& t) {
             // Category is the fallback for a missing SubPlaylist. The first item has Category 3
             // alone and gives 3; the second has both and gives the SubPlaylist value 5.
             EXPECT_EQ(Supports<ISubPlaylistDBTemplateItem>(item(t, 0))->GetSubPlaylist(), 3);
             EXPECT_EQ(Supports<ISubPlaylistDBTemplateItem>(item(t, 1))->GetSubPlaylist(), 5);
         }},
        {"Mapping regions out of range and without SubPlaylist",
         "<DBTemplateItem Class=\"RegionContainer\"><Mapping Region=\"0\" SubPlaylist=\"4\"/>"
         "<Mapping Region=\"300\" SubPlaylist=\"6\"/><Mapping Region=\"7\"/></DBTemplateItem>",
         [&](const TRef<TDBTemplate>& t) {
             auto region = Supports<IRegionContainerDBTemplateItem>(item(t, 0));
             // Region numbers from the XML are moved into the range 1 to 255: region 0 lands on 1
             // and region 300 on 255. A mapping without a SubPlaylist leaves its region at 0, the
             // value for no sub-playlist.
             EXPECT_EQ(region->GetSubPlaylist(1), 4);
             EXPECT_EQ(region->GetSubPlaylist(255), 6);
             EXPECT_EQ(region->GetSubPlaylist(7), 0);
         }},
        {"Mapping wins over CategoryMapping",
         "<DBTemplateItem Class=\"RegionContainer\" AutoFill=\"Silence\">"
         "<CategoryMapping Region=\"2\" Category=\"8\"/><Mapping Region=\"3\" SubPlaylist=\"1\"/>"
         "</DBTemplateItem>"
         "<DBTemplateItem Class=\"RegionContainer\" AutoFill=\"silence\">"
         "<CategoryMapping Region=\"2\" Category=\"8\"/></DBTemplateItem>",
         [&](const TRef<TDBTemplate>& t) {
             // One Mapping element is enough to have the older CategoryMapping elements ignored
             // altogether, not merged: region 2 stays 0 although the older element gives it 8.
             auto mapped = Supports<IRegionContainerDBTemplateItem>(item(t, 0));
             EXPECT_EQ(mapped->GetSubPlaylist(2), 0);
             EXPECT_EQ(mapped->GetSubPlaylist(3), 1);
             EXPECT_EQ(mapped->GetAutoFillMethod(), afmSilence);
             // Without a Mapping element the older form is used, so region 2 gets 8. The fill
             // method is matched with exact case, and "silence" therefore leaves it at none.
             auto older = Supports<IRegionContainerDBTemplateItem>(item(t, 1));
             EXPECT_EQ(older->GetSubPlaylist(2), 8);
             EXPECT_EQ(older->GetAutoFillMethod(), afmNone);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TDBTemplate> read = FromXML(c.XML);
        c.Check(read);
        // Written back and read again, the template says the same.
        TRef<TDBTemplate> reread = NewTemplate();
        // The second text is compared with the first written one and not with the case's input,
        // because the input may hold old names or forms that are not written any more.
        reread->LoadFromXML(LoadXMLString(XML(read))->DocumentElement());
        EXPECT_EQ(XML(reread), XML(read));
    }
}

// Settings that do not count are left out of the XML and are therefore lost by saving. The fix
// time is set while the timing stays at its default, and the opener is negative; neither appears
// in the text.
TEST_F(DBTemplateTest, WritesOnlyWhatDiffersFromTheDefaults) {
    auto normal = New<TRandomDBTemplateItem>(Inst());
    normal->SetFixTime(TDateTime(kTemplateTestFixTime));
    normal->SetOpener(-3);
    TRef<TDBTemplate> single = TemplateOf({TRef<IDBTemplateItem>(normal)});
    const std::string xml = XML(single);
    // Searches for the complete element, so an extra attribute would make it fail. Folder is the
    // exception to the omission: it is written even when empty.
    EXPECT_NE(xml.find("<DBTemplateItem Class=\"Random\" Folder=\"\"/>"), std::string::npos)
        << xml;
    TRef<TDBTemplate> reread = NewTemplate();
    reread->LoadFromXML(LoadXMLString(xml)->DocumentElement());
    // The item in memory still has its fix time and opener, but the reread one shows 0 for both,
    // since nothing was written for them.
    EXPECT_EQ(reread->GetItem(0)->GetFixTime().Value, 0);
    EXPECT_EQ(reread->GetItem(0)->GetOpener(), 0);

    // Attribute filters in list order, and back unchanged.
    normal->GetAttributes()->AddValue("Zeta", "1");
    // Zeta was added before Alpha, so a writer that sorted the names would fail the search below.
    normal->GetAttributes()->AddValue("Alpha", "!~x");
    const std::string withFilters = XML(single);
    EXPECT_NE(withFilters.find("<Attributes><Item><Name>Zeta</Name><Value>1</Value></Item><Item>"
                               "<Name>Alpha</Name><Value>!~x</Value></Item></Attributes>"),
              std::string::npos)
        << withFilters;
    // This template already holds an item from the first load. Item 0 has the new filters
    // afterwards, which shows that loading replaces the old contents and does not append to them.
    reread->LoadFromXML(LoadXMLString(withFilters)->DocumentElement());
    EXPECT_EQ(Supports<IRandomDBTemplateItem>(reread->GetItem(0))->GetAttributes()->GetText(),
              normal->GetAttributes()->GetText());

    // A region container with two regions set.
    auto region = New<TRegionContainerDBTemplateItem>(Inst());
    region->SetSubPlaylist(2, 11);
    region->SetSubPlaylist(5, 12);
    // Just the two regions that were set are expected, next to each other and in ascending order.
    const std::string regionXML = region->GetXMLUTF8(ofNone);
    EXPECT_NE(regionXML.find("<Mapping Region=\"2\" SubPlaylist=\"11\"/><Mapping Region=\"5\" "
                             "SubPlaylist=\"12\"/>"),
              std::string::npos)
        << regionXML;
    TRef<IPersistentObject> mapping;
    // Asserted because the object found here is used in the next line. The document keeps the
    // mapping as an object with the region as key and the sub-playlist number as value.
    ASSERT_TRUE(region->Save()->FindObject("Mapping", mapping));
    EXPECT_EQ(Document(mapping), "{\"2\":11,\"5\":12}");
}

// The fix time is written as text, and a text made with the current locale could differ between
// computers. The same template is written under two locales and must give the same bytes.
TEST_F(DBTemplateTest, FixTimeIsWrittenTheSameUnderEveryLocale) {
    auto item = New<TSpecificDBTemplateItem>(Inst());
    // The timing has to be set, since an item with normal timing writes no FixTime at all.
    item->SetTiming(timHard);
    // Half an hour after midnight, 0.5 of 24 hours, so that the hour has to be written as two
    // zeros.
    item->SetFixTime(TDateTime(0.5 / 24));
    TRef<TDBTemplate> single = TemplateOf({TRef<IDBTemplateItem>(item)});
    const std::string underC = XML(single);
    EXPECT_NE(underC.find("FixTime=\"00:30:00\""), std::string::npos) << underC;
    // Copied into a string because a later setlocale call may overwrite the buffer the returned
    // pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A null result means the locale was not changed, so there is nothing to restore before
    // skipping.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    const std::string underGerman = XML(single);
    // The locale belongs to the whole process. It is restored before the comparison so that later
    // tests run under the one they started with.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(underGerman, underC);
}

TEST(DBTemplateFixTimeTest, TextsOfThisAndOlderInstallations) {
    struct TCase {
        std::string Text;
        int Seconds; // -1: reads as 0
    };
    // Both separators and a missing seconds part are accepted: 9:05 is 9 * 3600 + 5 * 60 = 32700
    // seconds, and 9.05.07 is seven more. With a marker the hour runs from 1 to 12, so 12 AM is 0,
    // 12 PM is 43200 and 13 PM is refused. A fourth part, hour 24, a single number and trailing
    // letters are refused too.
    for (const TCase& c : std::vector<TCase>{{"14:30:00", 52200},
                                             {"00:00:01", 1},
                                             {"9:05", 32700},
                                             {"9.05.07", 32707},
                                             {"12:00:00 AM", 0},
                                             {"12:00:00 PM", 43200},
                                             {"2:30:00 pm", 52200},
                                             {"13:00:00 PM", -1},
                                             {"14:30:00:00", -1},
                                             {"24:00:00", -1},
                                             {"14", -1},
                                             {"14:3x", -1},
                                             {"", -1}}) {
        SCOPED_TRACE(c.Text);
        // Multiplying by 86400 turns the fraction of a day back into seconds. A refused text and
        // midnight both give 0, so the value by itself does not tell them apart.
        EXPECT_NEAR(StrToDBTemplateFixTime(c.Text).Value * 86400, c.Seconds < 0 ? 0 : c.Seconds,
                    1e-6);
    }
    // The whole-day part is dropped when writing: one day plus 52200 seconds still gives 14:30:00.
    EXPECT_EQ(DBTemplateFixTimeToStr(TDateTime(1.0 + 52200.0 / 86400)), "14:30:00");
}

// Takes each kind through XML, through the document form and through Clone, and compares the
// settings each time. Afterwards it pins the names and value forms used in the document, which
// stored templates depend on.
TEST_F(DBTemplateTest, EveryKindSurvivesBothStoredForms) {
    for (const TRef<IDBTemplateItem>& original : EveryKind()) {
        SCOPED_TRACE(original->GetObjectClassID());
        // XML -> item -> XML.
        TRef<TDBTemplate> fromXML = NewTemplate();
        fromXML->LoadFromXML(LoadXMLString(XML(TemplateOf({original})))->DocumentElement());
        ASSERT_EQ(fromXML->GetCount(), 1);
        // Both stored forms are compared even though the item came through just one of them, so a
        // setting that the XML loses but the document shows is found as well.
        EXPECT_EQ(Settings(fromXML->GetItem(0)), Settings(original));
        // Document -> item -> document.
        TRef<TDBTemplate> fromDocument = FromDocument(TemplateOf({original})->Save());
        ASSERT_EQ(fromDocument->GetCount(), 1);
        EXPECT_EQ(Settings(fromDocument->GetItem(0)), Settings(original));
        // Clone keeps the common settings and the kind's own.
        EXPECT_EQ(Settings(Supports<IDBTemplateItem>(original->Clone())), Settings(original));
    }
    // The document's names and forms.
    TRef<IPersistentObject> random = EveryKind()[0]->Save();
    EXPECT_EQ(random->FindString("ItemType", ""), "Jingle");
    // The document stores a full date and time. Day zero of TDateTime is 1899-12-30, so a bare
    // time of day appears with that date.
    EXPECT_EQ(random->FindString("FixTime", ""), "1899-12-30T14:30:00");
    // Item 0 has an even index, for which setCommon chose soft timing.
    EXPECT_EQ(random->FindString("Timing", ""), "Soft");
    // The item type is named Type in the XML but ItemType in the document, and the XML name must
    // not turn up here.
    EXPECT_EQ(random->FindValue("Type"), nullptr);
    TRef<IPersistentObject> region = EveryKind()[5]->Save();
    EXPECT_EQ(region->FindString("AutoFillMethod", ""), "Silence");
    // The fallback "x" would come back if the key were missing. The empty result shows that the
    // key is written, with an empty text for a time that was not set.
    EXPECT_EQ(New<TSpecificDBTemplateItem>(Inst())->Save()->FindString("FixTime", "x"), "");
}

// Copy and Assign must behave alike: items, name and description are taken over, while the target
// keeps its own ID and so remains the same stored template.
TEST_F(DBTemplateTest, CopiesTakeNameAndDescriptionButNotTheID) {
    TRef<TDBTemplate> source = TemplateOf(EveryKind());
    source->SetID("5");
    source->SetName("Morning");
    source->SetDescription("Weekdays");
    struct TCase {
        std::string Name;
        std::function<void(const TRef<TDBTemplate>& target)> Copy;
    };
    const std::vector<TCase> cases = {
        {"Copy", [&](const TRef<TDBTemplate>& t) { t->Copy(TRef<IPersistentList>(source), false); }},
        {"Assign", [&](const TRef<TDBTemplate>& t) { t->Assign(TRef<IBaseList>(source)); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRef<TDBTemplate> target = NewTemplate();
        // Set before the copy and different from the source's "5", so an ID that is overwritten or
        // cleared would be noticed.
        target->SetID("9");
        c.Copy(target);
        EXPECT_EQ(target->GetID(), "9");
        EXPECT_EQ(target->GetName(), "Morning");
        EXPECT_EQ(target->GetDescription(), "Weekdays");
        EXPECT_EQ(XML(target), XML(source));
    }
    TRef<TDBTemplate> fresh = FromXML("<DBTemplateItem/>");
    // The three texts are joined, so the result is empty only if each of them is. Items read from
    // XML bring no ID, name or description with them.
    EXPECT_EQ(fresh->GetID() + fresh->GetName() + fresh->GetDescription(), "");
}

TEST_F(DBTemplateTest, RegionZeroIsOutOfRange) {
    auto region = New<TRegionContainerDBTemplateItem>(Inst());
    // Direct calls are strict where reading XML is lenient: region 0 raises an error here, but a
    // Mapping element with region 0 is moved to region 1.
    EXPECT_THROW(region->GetSubPlaylist(0), ERangeError);
    EXPECT_THROW(region->SetSubPlaylist(0, 1), ERangeError);
}

TEST_F(DBTemplateTest, TimingMarksItsOwnFlagAndTheOthersEveryFlag) {
    // One item serves the whole table, so the cases build on each other. The last one sets folder
    // "2" again and expects no report because the Folder case has already stored that value.
    auto probe = New<TTemplateFlagProbeItem>(Inst());
    struct TCase {
        std::string Name;
        std::function<void()> Set;
        TChangeFlags Expected;
    };
    const std::vector<TCase> cases = {
        {"Timing", [&] { probe->SetTiming(timSoft); }, cdDBTemplateItemTiming},
        {"Fixed", [&] { probe->SetFixed(true); }, cdAll},
        {"FixTime", [&] { probe->SetFixTime(TDateTime(0.25)); }, cdAll},
        {"Folder", [&] { probe->SetFolder("2"); }, cdAll},
        {"attribute filter", [&] { probe->GetAttributes()->AddValue("A", "b"); }, cdAll},
        {"same value again", [&] { probe->SetFolder("2"); }, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Drops the reports of the previous case, whose flags would otherwise be counted again.
        probe->Reported.clear();
        c.Set();
        // A setter may cause more than one notification, so the flags of all reports are joined
        // before the comparison. With no report the sum stays 0.
        TChangeFlags reported = 0;
        for (TChangeFlags flags : probe->Reported)
            reported |= flags;
        EXPECT_EQ(reported, c.Expected);
    }
}

TEST_F(DBTemplateTest, CaptionsAndClassIDs) {
    const std::vector<std::pair<const TInstanceObjectClass*, std::pair<std::string, std::string>>>
        cases = {
            {&TRandomDBTemplateItem::Class(), {"Random", "Random item from folder"}},
            {&TSpecificDBTemplateItem::Class(), {"Specific", "Specific item"}},
            {&TSubPlaylistContainerDBTemplateItem::Class(),
             {"SubPlaylistContainer", "Sub-playlist as container"}},
            {&TNextFromSubPlaylistDBTemplateItem::Class(),
             {"NextFromSubPlaylist", "Next from sub-playlist"}},
            {&TAllFromSubPlaylistDBTemplateItem::Class(),
             {"AllFromSubPlaylist", "All from sub-playlist"}},
            {&TRegionContainerDBTemplateItem::Class(), {"RegionContainer", "Region Container"}},
        };
    for (const auto& [itemClass, expected] : cases) {
        // The class ID is the text that stands in the Class attribute of a stored template, so
        // changing one would make existing templates lose their items when read.
        EXPECT_EQ(itemClass->GetClassID(), expected.first);
        EXPECT_EQ(itemClass->GetClassDescription(), expected.second);
        EXPECT_EQ(itemClass->GetClassTypeDescription(), "Hour template item");
    }
}

// Has an independent parser judge the file, since a writer and a reader of the same program could
// agree on text that is not valid XML.
TEST_F(DBTemplateTest, TemplateFilesAreWellFormedXML) {
    KESTROVA_REQUIRE_TOOL("xmllint");
    test::TTempFolder folder;
    const std::string file = folder.File("hour.xml");
    TemplateOf(EveryKind())->SaveToFile(file);
    // The error output is joined to the normal output, so the failure message below shows what
    // xmllint objected to.
    test::TToolResult result = test::RunTool("xmllint --noout " + test::ShellQuote(file) + " 2>&1");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    TRef<TDBTemplate> reread = NewTemplate();
    reread->LoadFromFile(file);
    // EveryKind builds new objects from constants on each call, so a second set gives the same
    // text as the one that was saved.
    EXPECT_EQ(XML(reread), XML(TemplateOf(EveryKind())));
}

} // namespace
} // namespace kestrova
