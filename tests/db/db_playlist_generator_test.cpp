// The playlist generator on a real SQLite music database filled through the routes: the order
// of an hour, optional slots, separation penalties, the choice among candidates and its early
// stops, type, hour and attribute filters, picks and their caches, slot errors, openers and
// closers, fixed times, the sub-playlist kinds, the region container and the failures that end
// a generation.

#include "core/enum_names.h"
#include "core/exceptions.h"
#include "db/generator/error_dummy_playlist_item.h"
#include "db_generator_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace kestrova::test {

// The class comes from an included header, so its implementation stands in the named namespace,
// outside the unnamed one that holds the types declared here.
KESTROVA_CLASS_IMPL(TGenRecordingLite)

namespace {

// A template item kind the generator has never heard of.
class TGenStrangeDBTemplateItem final : public TBaseDBTemplateItem {
    KESTROVA_CLASS(TGenStrangeDBTemplateItem)
public:
    using TBaseDBTemplateItem::TBaseDBTemplateItem;
    static std::string GetClassDescription() { return "Strange"; }
};
// The kind becomes usable in a template only after a test registers it with the factory, as
// FailuresEndTheGeneration does.
KESTROVA_CLASS_IMPL(TGenStrangeDBTemplateItem)

class DBPlaylistGeneratorTest : public GenFixture {
protected:
    // Items of 240 s with their own artist and title, in a new folder.
    std::vector<std::string> FillFolder(const std::string& iFolder, int iCount,
                                        const std::string& iPrefix,
                                        TPlaylistItemType iType = pitMusic) {
        // Numbers start at 1, so the prefix "Song" gives "Song1" by "Song artist 1". As no two
        // items share an artist or a title, picking one adds no artist or title penalty to
        // another. The IDs come back in the order of creation.
        std::vector<std::string> ids;
        for (int i = 1; i <= iCount; ++i)
            ids.push_back(AddItem({iPrefix + std::to_string(i), {iPrefix + " artist " + std::to_string(i)},
                                   240, iType, {}},
                                  ""));
        // The items are created outside any folder and then placed with a single call, in the
        // order of their numbers.
        PutInFolder(iFolder, ids);
        return ids;
    }

    // Generates one hour with a fresh generator made for that hour.
    TRef<IPlaylist> GenerateOnce(const std::string& iTemplate, TDateTime iSlot,
                                 TRef<IStrings>* oWarnings = nullptr,
                                 std::unique_ptr<IDBGeneratorRandom> iRandom = nullptr,
                                 TTimeValue iTarget = 3600) {
        // The generator lives for this one call, so its caches and remembered picks end with it.
        // What a later call knows of earlier hours has to come from the database. A test that
        // needs memory across hours makes its own generator instead.
        auto generator = NewGenerator(iSlot, std::move(iRandom));
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        generator->Generate(iTemplate, warnings, playlist, iTarget, iSlot);
        // Reached only when Generate did not throw; after an exception the caller's pointer keeps
        // what it held before.
        if (oWarnings)
            *oWarnings = warnings;
        return playlist;
    }

    std::string TemplateWithRandomSlot(const std::string& iFolder) {
        auto tpl = NewTemplate();
        AddRandomSlot(tpl, iFolder, true);
        return StoreTemplate(tpl);
    }
};

// ---- the order of an hour

TEST_F(DBPlaylistGeneratorTest, AFixedSlotKeepsItsPlaceWhileTheOthersSwap) {
    // Each folder holds one item, so a title in the result tells which slot it came from.
    const std::string first = AddFolder("First");
    const std::string second = AddFolder("Second");
    AddItem({"One", {"Ann"}}, first);
    AddItem({"Two", {"Bob"}}, second);
    const std::string fixed = AddItem({"Fixed", {"Cid"}});
    auto tpl = NewTemplate();
    AddRandomSlot(tpl, first);
    AddSlot<TSpecificDBTemplateItem>(tpl)->SetItem(fixed);
    AddRandomSlot(tpl, second);
    const std::string id = StoreTemplate(tpl);

    // Collects the distinct orders over 50 seeds. The seeds are fixed, so a run gives the same
    // orders again.
    std::set<std::vector<std::string>> orders;
    for (uint32_t seed = 1; seed <= 50; ++seed) {
        auto playlist =
            GenerateOnce(id, GenSlot(), nullptr, std::make_unique<TDBGeneratorSeededRandom>(seed));
        std::vector<std::string> titles = Titles(playlist);
        // Must stop the test on failure, because titles[1] is read next.
        ASSERT_EQ(titles.size(), 3u);
        EXPECT_EQ(titles[1], "Fixed") << "seed " << seed;
        orders.insert(titles);
    }
    // Comparing the whole set demands that both arrangements turn up and that no third one does.
    EXPECT_EQ(orders, (std::set<std::vector<std::string>>{{"One", "Fixed", "Two"},
                                                          {"Two", "Fixed", "One"}}));
}

// Songs last 240 s and the target is 600 s. Optional slots: after two songs the hour holds 480 s,
// still short, so a third is added and makes 720 s; the other two slots stay unused. Slots that
// are not optional: all four are filled, 960 s in total.
TEST_F(DBPlaylistGeneratorTest, OptionalSlotsFillUpToTheTargetAndOthersGoPastIt) {
    const std::string folder = AddFolder("Songs");
    FillFolder(folder, 6, "Song");
    struct Case {
        bool optional;
        size_t expected;
    };
    for (const Case& c : {Case{true, 3}, Case{false, 4}}) {
        auto tpl = NewTemplate();
        for (int i = 0; i < (c.optional ? 5 : 4); ++i)
            AddRandomSlot(tpl, folder, false, c.optional);
        auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot(), nullptr, nullptr, 600);
        EXPECT_EQ(static_cast<size_t>(playlist->GetCount()), c.expected) << c.optional;
        // Confirms the 240 s on which the expected counts rest.
        EXPECT_DOUBLE_EQ(playlist->GetItem(0)->GetEffectivePlaybackDuration(), 240);
    }
}

TEST_F(DBPlaylistGeneratorTest, ErrorPlaceholdersNeverReachTheHour) {
    const std::string empty = AddFolder("Empty");
    const std::string songs = AddFolder("Songs");
    FillFolder(songs, 2, "Song");
    auto tpl = NewTemplate();
    AddRandomSlot(tpl, empty);
    AddRandomSlot(tpl, songs);
    AddRandomSlot(tpl, empty, true);
    TRef<IStrings> warnings;
    auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot(), &warnings);
    ASSERT_EQ(playlist->GetCount(), 1);
    EXPECT_FALSE(Supports<IErrorDummyPlaylistItem>(playlist->GetItem(0)));
    EXPECT_EQ(warnings->GetCount(), 2);
}

// ---- penalties

TEST_F(DBPlaylistGeneratorTest, TrackPenaltiesFollowTheHoursSinceTheLastUse) {
    // With a separation of 3 hours and 2 points for each missing hour, a use one hour ago costs (3
    // - 1) x 2 = 4 and one in the same hour 3 x 2 = 6. The 2.5 h row costs 2 like the 2 h row: a
    // begun hour does not lower the penalty.
    const std::string folder = AddFolder("Songs");
    struct Case {
        const char* name;
        TDateTime played;
        TDateTime at;
        int32_t track;
    };
    const Case cases[] = {
        {"3 h", GenAt(6, 11), GenSlot(), 0},          {"2 h", GenAt(6, 12), GenSlot(), 2},
        {"1 h", GenAt(6, 13), GenSlot(), 4},          {"same hour", GenAt(6, 14), GenSlot(), 6},
        {"2.5 h", GenAt(6, 12), GenAt(6, 14, 30), 2}, {"3.5 h", GenAt(6, 11), GenAt(6, 14, 30), 0},
    };
    std::vector<std::pair<std::string, TDateTime>> uses;
    std::vector<std::string> ids;
    for (const Case& c : cases) {
        ids.push_back(AddItem({c.name, {std::string("Artist ") + c.name}}, folder));
        uses.emplace_back(ids.back(), c.played);
    }
    PlayHistory(uses);
    // Every use before 15:00 counts, the 14:00 one too.
    auto generator = NewGenerator(GenAt(6, 15));
    // Called for its effect, not its result: it loads the folder's items into the cache, where
    // FindItemCacheEntry looks them up. Without it the lookups below would have nothing to find.
    generator->GetFolderCacheEntry(folder);
    for (size_t i = 0; i < ids.size(); ++i) {
        TItemCacheEntry* entry = generator->FindItemCacheEntry(ids[i]);
        ASSERT_NE(entry, nullptr);
        // No row expects -1, so an output argument left unwritten shows up as a failure.
        int32_t track = -1;
        generator->CalculatePenalty(*entry, cases[i].at, track);
        EXPECT_EQ(track, cases[i].track) << cases[i].name;
    }
}

TEST_F(DBPlaylistGeneratorTest, ArtistsAndTitlesUsedLatelyAddTheirPenalties) {
    // An artist heard one hour ago adds 1 and a title heard two hours ago adds 1. The item that
    // shares both gets 2, those that share one get 1, and the last gets 0.
    const std::string folder = AddFolder("Songs");
    const std::string both = AddItem({"Song X", {"Shared"}}, folder);
    const std::string artistOnly = AddItem({"Song W", {"Shared"}}, folder);
    const std::string titleOnly = AddItem({"Song X", {"Vee"}}, folder);
    const std::string neither = AddItem({"Song N", {"Nobody"}}, folder);
    // These two carry the history but stay outside the folder, so the four items under test were
    // never played themselves and their own track penalty remains 0.
    const std::string byShared = AddItem({"Other", {"Shared"}});
    const std::string sameTitle = AddItem({"Song X", {"Zed"}});
    PlayHistory({{byShared, GenAt(6, 13)}, {sameTitle, GenAt(6, 12)}});
    auto generator = NewGenerator(GenSlot());
    TFolderCacheEntry& entry = generator->GetFolderCacheEntry(folder);
    ASSERT_EQ(entry.Items.size(), 4u);
    const std::map<std::string, int32_t> expected = {
        {both, 2}, {artistOnly, 1}, {titleOnly, 1}, {neither, 0}};
    for (const auto& [id, penalty] : expected) {
        TItemCacheEntry* item = generator->FindItemCacheEntry(id);
        ASSERT_NE(item, nullptr);
        // Artists are not loaded with the folder but fetched item by item when needed, so they
        // have to be requested before a total that includes them can be computed.
        generator->LoadItemArtists(*item);
        int32_t track = -1;
        EXPECT_EQ(generator->CalculatePenalty(*item, GenSlot(), track), penalty) << item->Title;
        // The return value is the total; the output argument holds the track's share alone.
        EXPECT_EQ(track, 0);
    }
}

TEST_F(DBPlaylistGeneratorTest, SeparationSettingsComeFromTheConfigurationValues) {
    // Covers three situations: a text that is no number ("x" leaves the artist separation at 2),
    // values that are taken over (5 and 4), and settings never written (1 for the artist penalty,
    // 3 for the track separation).
    connection->SetConfigValue("ArtistSeparation", "x");
    connection->SetConfigValue("TrackSeparationPenalty", "5");
    connection->SetConfigValue("TitleSeparation", "4");
    const std::string folder = AddFolder("Songs");
    const std::string played = AddItem({"Played", {"P"}}, folder);
    PlayHistory({{played, GenAt(6, 13)}});
    auto generator = NewGenerator(GenSlot());
    EXPECT_EQ(generator->ArtistSeparation(), 2);
    EXPECT_EQ(generator->ArtistSeparationPenalty(), 1);
    EXPECT_EQ(generator->TitleSeparation(), 4);
    EXPECT_EQ(generator->TrackSeparation(), 3);
    EXPECT_EQ(generator->TrackSeparationPenalty(), 5);
    EXPECT_EQ(generator->SchedulerOptions(), TDBSchedulerOptions{});
    generator->GetFolderCacheEntry(folder);
    int32_t track = -1;
    generator->CalculatePenalty(*generator->FindItemCacheEntry(played), GenSlot(), track);
    // Played at 13:00 and asked for 14:00: (3 - 1) missing hours x the configured 5 = 10.
    EXPECT_EQ(track, 10);
}

TEST_F(DBPlaylistGeneratorTest, AFolderPlayedInTheLastHourStillGivesItsLeastPenalisedItem) {
    // All three items were played an hour ago and carry the same track penalty. The solo song has
    // one recently used artist, the other two have two each, so its total is the lowest and it
    // must win.
    const std::string folder = AddFolder("Songs");
    const std::string solo = AddItem({"Solo song", {"Duo"}}, folder);
    const std::string pair = AddItem({"Pair song", {"Duo", "Solo"}}, folder);
    const std::string trio = AddItem({"Trio song", {"Duo", "Trio"}}, folder);
    PlayHistory({{solo, GenAt(6, 13)}, {pair, GenAt(6, 13)}, {trio, GenAt(6, 13)}});
    TRef<IStrings> warnings;
    auto playlist = GenerateOnce(TemplateWithRandomSlot(folder), GenSlot(), &warnings);
    EXPECT_EQ(Titles(playlist), std::vector<std::string>{"Solo song"});
    // A high penalty alone does not make a slot fail: the best item is taken without a warning.
    EXPECT_EQ(warnings->GetCount(), 0);
}

// ---- the choice among candidates

// A folder of iTotal items of which the first iMusic are music, played at 05:00, 06:00, ... of
// the slot's day (so least recently used in that order); the others are jingles.
std::vector<std::string> GenChoiceFolder(const std::function<std::string(const TGenItemSpec&)>& iAdd,
                                         const std::function<void(std::vector<std::pair<std::string, TDateTime>>)>& iPlay,
                                         int iMusic, int iTotal) {
    // Titles count through the whole folder: with 5 music items of 20 they run M1 to M5, then J6
    // to J20. The hour of the use is 5 + i, so at most 19 music items fit into one day.
    std::vector<std::string> music;
    std::vector<std::pair<std::string, TDateTime>> uses;
    for (int i = 0; i < iTotal; ++i) {
        const bool isMusic = i < iMusic;
        const std::string title = (isMusic ? "M" : "J") + std::to_string(i + 1);
        std::string id = iAdd({title, {title + " artist"}, 240, isMusic ? pitMusic : pitJingle, {}});
        if (isMusic) {
            music.push_back(id);
            // The uses fall on day 5 and the slot on day 6 at 14:00. Even the eleventh item,
            // played at 15:00, lies 23 hours back, beyond the separations, so the candidates tie
            // at penalty 0 and differ only in their last use.
            uses.emplace_back(id, GenAt(5, 5 + i));
        }
    }
    // The history is written once, after the items it refers to exist.
    iPlay(uses);
    return music;
}

// A draw of 1 keeps the current candidate, a draw of 0 moves on to the next. With 9 candidates the
// draws 0, 1 end at index 1 and 0, 0 at index 2. With 5 candidates a single 0 already ends at
// index 1 without another draw, and with up to three candidates nothing is drawn.
TEST_F(DBPlaylistGeneratorTest, TheChoiceDrawsHalvesDownTheCandidates) {
    struct Case {
        int music;
        int total;
        std::vector<int32_t> choiceDraws;
        int expected; // index among the music items, least recently used first
    };
    const Case cases[] = {
        {1, 1, {}, 0},      {2, 2, {}, 0},      {3, 3, {}, 0},     {5, 20, {1}, 0},
        {5, 20, {0}, 1},    {7, 40, {1}, 0},    {9, 40, {0, 1}, 1}, {9, 40, {0, 0}, 2},
        {11, 60, {1}, 0},
    };
    // Gives every case its own folder name, "Choice 1", "Choice 2" and so on.
    int round = 0;
    for (const Case& c : cases) {
        const std::string folder = AddFolder("Choice " + std::to_string(++round));
        GenChoiceFolder(
            [&](const TGenItemSpec& spec) { return AddItem(spec, folder); },
            [&](std::vector<std::pair<std::string, TDateTime>> uses) { PlayHistory(uses); },
            c.music, c.total);
        auto tpl = NewTemplate();
        // The type filter leaves the music items as candidates. The jingles make the folder larger
        // without ever being eligible.
        AddRandomSlot(tpl, folder, true)->SetItemType(pitMusic);
        // The folder's shuffle draws first, all 0: the order stays the database's.
        std::vector<int32_t> script(static_cast<size_t>(c.total), 0);
        script.insert(script.end(), c.choiceDraws.begin(), c.choiceDraws.end());
        auto random = std::make_unique<TGenScriptedRandom>(script);
        // The generator takes ownership below. The raw pointer stays valid for the checks because
        // the generator lives until the end of the round.
        TGenScriptedRandom* draws = random.get();
        auto generator = NewGenerator(GenSlot(), std::move(random));
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        generator->Generate(StoreTemplate(tpl), warnings, playlist, 3600, GenSlot());
        ASSERT_EQ(playlist->GetCount(), 1);
        // The expected index counts from 0, the titles from 1: index 2 is "M3".
        EXPECT_EQ(playlist->GetItem(0)->GetTitle(), "M" + std::to_string(c.expected + 1))
            << c.music << " candidates";
        // Checks that nothing more and nothing less was drawn. For 9 candidates in a folder of 40
        // that is 40 draws for the shuffle and 2 for the choice, 42 in all.
        EXPECT_EQ(draws->draws.size(), script.size()) << c.music << " candidates";
        EXPECT_TRUE(draws->Spent());
    }
}

TEST_F(DBPlaylistGeneratorTest, OverManyHoursTheFirstTwoCandidatesShareTheChoice) {
    // With 5 candidates among 20 items the choice takes one draw, so the two least recently used
    // items should each win half of the time. The test keeps its own model of the order and
    // records the position of each pick in it.
    const std::string folder = AddFolder("Five");
    GenChoiceFolder([&](const TGenItemSpec& spec) { return AddItem(spec, folder); },
                    [&](std::vector<std::pair<std::string, TDateTime>> uses) { PlayHistory(uses); },
                    5, 20);
    auto tpl = NewTemplate();
    AddRandomSlot(tpl, folder, true)->SetItemType(pitMusic);
    const std::string id = StoreTemplate(tpl);
    // One generator serves all the hours: the order of last use comes from the picks it remembers.
    // The fixed seed makes the shares below repeatable.
    auto generator = NewGenerator(GenSlot(), std::make_unique<TDBGeneratorSeededRandom>(20240506));
    std::vector<std::string> order = {"M1", "M2", "M3", "M4", "M5"};
    constexpr int kHours = 4000;
    int chosen[5] = {};
    for (int hour = 0; hour < kHours; ++hour) {
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        // A day apart: every pick is past its separation by the next one.
        generator->Generate(id, warnings, playlist, 3600, TDateTime(GenSlot().Value + hour));
        ASSERT_EQ(playlist->GetCount(), 1);
        const std::string title = playlist->GetItem(0)->GetTitle();
        auto at = std::find(order.begin(), order.end(), title);
        ASSERT_NE(at, order.end());
        // Counts the position, not the title, and does so before the title moves.
        ++chosen[at - order.begin()];
        // The picked item is now the most recently used one, so it goes to the end, and those
        // behind its old place move up by one.
        order.erase(at);
        order.push_back(title);
    }
    // For 4000 fair draws the share has a standard deviation of about 0.008, so 0.03 leaves nearly
    // four of them on either side.
    EXPECT_NEAR(chosen[0] / double(kHours), 0.5, 0.03);
    EXPECT_NEAR(chosen[1] / double(kHours), 0.5, 0.03);
    // Together the two positions account for every hour, so the third to fifth candidates were
    // never taken.
    EXPECT_EQ(chosen[0] + chosen[1], kHours);
}

// ---- early stops

TEST_F(DBPlaylistGeneratorTest, AWalkThroughManyFreeItemsStopsAfterEnoughCandidates) {
    const std::string folder = AddFolder("Big");
    FillFolder(folder, 1000, "Big");
    const std::string id = TemplateWithRandomSlot(folder);
    // Storing items and templates also makes requests; clearing here leaves those of the
    // generation alone in the record.
    connection->ClearRequests();
    auto playlist = GenerateOnce(id, GenSlot());
    // The artists are fetched once for each candidate the walk visits, so the number of artist
    // requests below measures how far it went in the 1000 items.
    EXPECT_EQ(playlist->GetCount(), 1);
    // More than L(F) + 1 = 33 candidates end the walk: at the 34th.
    EXPECT_EQ(connection->CountRequests("GET /items/\\d+/artists"), 34u);
}

TEST_F(DBPlaylistGeneratorTest, AWalkStopsAtATrackPenaltyAboveTheBestTotal) {
    // The walk starts with Fresh, whose total is 0. Older was played two hours ago and its track
    // penalty of 2 already exceeds that, which ends the walk. Its artists were still fetched,
    // while Recent is not reached and causes no request.
    const std::string folder = AddFolder("Songs");
    const std::string fresh = AddItem({"Fresh", {"F"}}, folder);
    const std::string older = AddItem({"Older", {"O"}}, folder);
    const std::string recent = AddItem({"Recent", {"R"}}, folder);
    PlayHistory({{older, GenAt(6, 12)}, {recent, GenAt(6, 13)}});
    const std::string id = TemplateWithRandomSlot(folder);
    connection->ClearRequests();
    auto playlist = GenerateOnce(id, GenSlot());
    EXPECT_EQ(Titles(playlist), std::vector<std::string>{"Fresh"});
    EXPECT_EQ(connection->CountRequests("GET /items/" + fresh + "/artists"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /items/" + older + "/artists"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /items/" + recent + "/artists"), 0u);
}

// ---- filters

TEST_F(DBPlaylistGeneratorTest, TheSlotsItemTypeSelects) {
    // The third case asks for a type that no item in the folder has: the hour stays empty and one
    // warning is given. Its text differs from the one for an empty folder, as the folder does hold
    // items.
    const std::string folder = AddFolder("Mixed");
    AddItem({"Song", {"S"}, 240, pitMusic, {}}, folder);
    AddItem({"Jingle", {"J"}, 10, pitJingle, {}}, folder);
    struct Case {
        TPlaylistItemType type;
        std::vector<std::string> titles;
        int warnings;
    };
    for (const Case& c : {Case{pitJingle, {"Jingle"}, 0}, Case{pitMusic, {"Song"}, 0},
                          Case{pitNews, {}, 1}}) {
        auto tpl = NewTemplate();
        AddRandomSlot(tpl, folder, true)->SetItemType(c.type);
        TRef<IStrings> warnings;
        auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot(), &warnings);
        EXPECT_EQ(Titles(playlist), c.titles);
        // Stops the test on a wrong count, because the first warning is read next. Slots are
        // numbered from 1 in the text.
        ASSERT_EQ(warnings->GetCount(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(warnings->GetItem(0),
                      "Cannot find an item for template \"Morning\", slot \"1\": Did not find any "
                      "item that matches all filters.");
        }
    }
}

TEST_F(DBPlaylistGeneratorTest, TheStationsRestrictionTextClosesWeekHours) {
    // The text has one character for each hour of the week, 7 x 24 = 168, starting with Monday
    // 00:00. The index is weekday x 24 + hour, with Monday as 0, and '0' closes the hour.
    const std::string folder = AddFolder("Songs");
    std::string closedAt14(168, '1');
    closedAt14[14] = '0'; // character 15: Monday 14:00
    const std::string closedAt14ID = AddItem({"Closed at 14", {"A"}}, folder);
    SetRestrictions(closedAt14ID, closedAt14);
    const std::string shortTextID = AddItem({"Short text", {"B"}}, folder);
    // Covers the indexes 0 to 99. Friday 03:00 is 4 x 24 + 3 = 99 and closed; Friday 04:00 is 100,
    // past the end of the text, and therefore open.
    SetRestrictions(shortTextID, std::string(100, '0'));
    const std::string openID = AddItem({"Open", {"C"}}, folder);
    auto generator = NewGenerator(GenSlot());
    generator->GetFolderCacheEntry(folder);
    // The slot has no type or attribute conditions set, so the outcome depends on the restriction
    // text alone.
    auto slot = New<TRandomDBTemplateItem>(Inst());
    const TRef<IRandomDBTemplateItem> slotRef(slot.get());
    struct Case {
        std::string id;
        TDateTime at;
        bool allowed;
    };
    const Case cases[] = {
        {closedAt14ID, GenSlot(), false},   {closedAt14ID, GenAt(6, 15), true},
        {closedAt14ID, GenAt(7, 14), true}, {shortTextID, GenAt(10, 3), false},
        {shortTextID, GenAt(10, 4), true},  {shortTextID, GenAt(12, 23), true},
        {openID, GenSlot(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(generator->ItemMatches(slotRef, *generator->FindItemCacheEntry(c.id), c.at),
                  c.allowed)
            << generator->FindItemCacheEntry(c.id)->Title << " at " << c.at.Value;

    // In an hour: the only other items are closed at 14:00.
    const std::string closedOnly = AddFolder("Closed");
    // The item stays in the first folder as well; here it is the sole choice. A closed hour
    // therefore ends in the same warning as an item type that does not match.
    PutInFolder(closedOnly, {closedAt14ID});
    TRef<IStrings> warnings;
    GenerateOnce(TemplateWithRandomSlot(closedOnly), GenSlot(), &warnings);
    ASSERT_EQ(warnings->GetCount(), 1);
    EXPECT_NE(warnings->GetItem(0).find("Did not find any item that matches all filters."),
              std::string::npos);
}

TEST_F(DBPlaylistGeneratorTest, AttributeFiltersCompareTheExpandedTemplate) {
    // A plain filter compares the whole value with regard to case, and "~" looks for a part of it.
    // A leading "!" negates either. After "~" a "!" is ordinary text: "~!Rock" finds "!Rock" and
    // "Punk!Rock". A missing attribute counts as an empty value, so "!" passes every item that has
    // a genre, and an empty filter on the unknown "Mood" passes all.
    const std::string folder = AddFolder("Genres");
    const std::vector<std::pair<std::string, std::string>> genres = {
        {"rock upper", "Rock"}, {"rock lower", "rock"},     {"hard rock", "Hard Rock"},
        {"pop", "Pop"},         {"bang rock", "!Rock"},     {"punk bang", "Punk!Rock"},
        {"year", "2024"},       {"no genre", ""},
    };
    // The item without a genre gets no such attribute at all, rather than one with an empty value.
    for (const auto& [title, genre] : genres) {
        TGenItemSpec spec{title, {title + " artist"}};
        if (!genre.empty())
            spec.Attributes["Genre"] = genre;
        // Used by the last check alone, where two conditions have to hold together.
        if (title == "hard rock")
            spec.Attributes["Era"] = "80s";
        AddItem(spec, folder);
    }
    auto generator = NewGenerator(GenSlot());
    TFolderCacheEntry& entry = generator->GetFolderCacheEntry(folder);
    struct Case {
        std::string name;
        std::string filter;
        std::set<std::string> passing;
    };
    const std::set<std::string> all = {"rock upper", "rock lower", "hard rock", "pop",
                                       "bang rock",  "punk bang",  "year",      "no genre"};
    const Case cases[] = {
        {"Genre", "Rock", {"rock upper"}},
        {"Genre", "~Ro", {"rock upper", "hard rock", "bang rock", "punk bang"}},
        {"Genre", "!Rock",
         {"rock lower", "hard rock", "pop", "bang rock", "punk bang", "year", "no genre"}},
        {"Genre", "!~Rock", {"rock lower", "pop", "year", "no genre"}},
        {"Genre", "~!Rock", {"bang rock", "punk bang"}},
        {"Genre", "%Y", {"year"}},
        {"Genre", "!", {"rock upper", "rock lower", "hard rock", "pop", "bang rock", "punk bang", "year"}},
        {"Mood", "", all},
        {"Mood", "~x", {}},
    };
    // The clock stands in 2026: "%Y" must take the slot's year.
    ASSERT_EQ(DecodeDateTime(GetClock().Now()).Year, 2026);
    // Each case starts with a new slot, because the conditions of one slot add up. The loaded
    // folder can be shared, since matching leaves its items in place.
    for (const Case& c : cases) {
        auto slot = New<TRandomDBTemplateItem>(Inst());
        slot->GetAttributes()->AddValue(c.name, c.filter);
        const TRef<IRandomDBTemplateItem> slotRef(slot.get());
        std::set<std::string> passing;
        for (TFolderCacheItemData& data : entry.Items)
            if (generator->ItemMatches(slotRef, *data.Entry, GenSlot()))
                passing.insert(data.Entry->Title);
        EXPECT_EQ(passing, c.passing) << c.name << "=" << c.filter;
    }
    // Every condition must hold.
    auto slot = New<TRandomDBTemplateItem>(Inst());
    // "~Rock" passes four items, among them "hard rock". The second condition removes that one,
    // whose Era "80s" contains "80"; the other three have no Era and so pass a negated search.
    slot->GetAttributes()->AddValue("Genre", "~Rock");
    slot->GetAttributes()->AddValue("Era", "!~80");
    std::set<std::string> passing;
    for (TFolderCacheItemData& data : entry.Items)
        if (generator->ItemMatches(TRef<IRandomDBTemplateItem>(slot.get()), *data.Entry,
                                   GenSlot()))
            passing.insert(data.Entry->Title);
    EXPECT_EQ(passing, (std::set<std::string>{"rock upper", "bang rock", "punk bang"}));
}

// ---- picks

TEST_F(DBPlaylistGeneratorTest, APickIsACloneMarkedWithItsFolder) {
    // The generator is kept in a variable, because its cache is inspected after the hour has been
    // made.
    const std::string folder = AddFolder("Songs");
    const std::string id = AddItem({"Song", {"S"}}, folder);
    auto generator = NewGenerator(GenSlot());
    TRef<IStrings> warnings;
    TRef<IPlaylist> playlist;
    generator->Generate(TemplateWithRandomSlot(folder), warnings, playlist, 3600, GenSlot());
    ASSERT_EQ(playlist->GetCount(), 1);
    TRef<IPlaylistItem> picked = playlist->GetItem(0);
    EXPECT_EQ(picked->GetAttributes()->GetValue("$$$FROMFOLDER$$$"), folder);
    EXPECT_EQ(picked->GetDatabaseID(), id);
    TItemCacheEntry* entry = generator->FindItemCacheEntry(id);
    ASSERT_TRUE(entry && entry->Item);
    // The cached item can be picked again, for another folder too, so the hour receives its own
    // copy and the folder mark is set on the copy. Marking the cached object would carry the mark
    // into later picks.
    EXPECT_NE(entry->Item.get(), picked.get());
    EXPECT_EQ(entry->Item->GetAttributes()->IndexOfName("$$$FROMFOLDER$$$"), -1);
    // The pick is remembered under the start of its hour, which is what the penalties of later
    // hours are measured from.
    EXPECT_DOUBLE_EQ(entry->LastUse.Value, GenSlot().Value);
}

TEST_F(DBPlaylistGeneratorTest, TheFoldersJinglesStandInForTheSlotsOwn) {
    // The first slot has no jingles of its own and takes both from the folder. The second has its
    // own opener, which wins, and still gets the folder's closer. The hour reads opener, song,
    // closer, own opener, song, closer.
    const std::string folder = AddFolder("Songs");
    AddItem({"Song", {"S"}}, folder);
    const std::string opener = AddItem({"Folder opener", {}, 5, pitJingle, {}});
    const std::string closer = AddItem({"Folder closer", {}, 5, pitJingle, {}});
    const std::string own = AddItem({"Own opener", {}, 5, pitJingle, {}});
    // The additional "Other" key shows that an unrelated setting of the folder does not disturb
    // the two that count.
    SetFolderConfig(folder, {{"Opener", opener}, {"Closer", closer}, {"Other", "x"}});
    auto tpl = NewTemplate();
    AddRandomSlot(tpl, folder, true);
    AddRandomSlot(tpl, folder, true)->SetOpener(std::stoi(own));
    AddItem({"Second song", {"T"}}, folder);
    auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot());
    // The songs at positions 1 and 4 are left unchecked, since which one comes first is up to the
    // random choice.
    const std::vector<std::string> titles = Titles(playlist);
    ASSERT_EQ(titles.size(), 6u);
    EXPECT_EQ(titles[0], "Folder opener");
    EXPECT_EQ(titles[2], "Folder closer");
    EXPECT_EQ(titles[3], "Own opener");
    EXPECT_EQ(titles[5], "Folder closer");
}

TEST_F(DBPlaylistGeneratorTest, ARunOfHoursLoadsOnceAndRemembersItsPicks) {
    // Three consecutive hours from one generator. A pick costs 4 in the next hour and 2 in the one
    // after, while unused songs cost nothing, so with four songs the three picks must differ.
    const std::string folder = AddFolder("Songs");
    auto ids = FillFolder(folder, 4, "Song");
    const std::string id = TemplateWithRandomSlot(folder);
    connection->ClearRequests();
    auto generator = NewGenerator(GenSlot());
    std::vector<std::string> picks;
    for (int hour = 14; hour <= 16; ++hour) {
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        generator->Generate(id, warnings, playlist, 3600, GenAt(6, hour));
        ASSERT_EQ(playlist->GetCount(), 1);
        picks.push_back(playlist->GetItem(0)->GetDatabaseID());
        if (hour == 14) {
            int32_t track = -1;
            // Asks for the penalty one hour later: (3 - 1) x 2 = 4 although the database has no
            // such use. The value comes from the generator's own memory of its pick.
            generator->CalculatePenalty(*generator->FindItemCacheEntry(picks[0]), GenAt(6, 15),
                                        track);
            EXPECT_EQ(track, 4);
        }
    }
    EXPECT_EQ(std::set<std::string>(picks.begin(), picks.end()).size(), 3u);
    EXPECT_EQ(connection->CountRequests("GET /artists/"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /titles/"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /folders/" + folder + "/items/"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /folders/" + folder + "/config/"), 1u);
    EXPECT_EQ(connection->CountRequests("GET /hourtemplates/" + id), 1u);
    for (const std::string& item : ids)
        EXPECT_LE(connection->CountRequests("GET /items/" + item + "/artists"), 1u);
    // At most one request for each song and four in total mean that the artists of every song were
    // fetched exactly once over the three hours.
    EXPECT_EQ(connection->CountRequests("GET /items/\\d+/artists"), 4u);
}

// ---- slot errors

TEST_F(DBPlaylistGeneratorTest, SlotErrorsWarnOrEndTheGenerationByTheOptions) {
    // The template has a song slot, a slot on the empty folder, and an optional slot on the same
    // empty folder. The two options decide whether the second and the third cause a warning,
    // silence or an exception.
    const std::string empty = AddFolder("Empty");
    const std::string songs = AddFolder("Songs");
    FillFolder(songs, 3, "Song");
    auto tpl = NewTemplate();
    AddRandomSlot(tpl, songs, true);
    AddRandomSlot(tpl, empty, true);
    AddRandomSlot(tpl, empty, true, true);
    const std::string id = StoreTemplate(tpl);
    const std::string slot2 = "Cannot find an item for template \"Morning\", slot \"2\": The "
                              "referenced folder is empty.";
    const std::string slot3 = "Cannot find an item for template \"Morning\", slot \"3\": The "
                              "referenced folder is empty.";
    struct Case {
        std::string errorWhenMissing;
        std::string noErrorsIfOptional;
        std::vector<std::string> warnings;
        std::string raised;
    };
    // The value has to be "on" in small letters: "ON" gives the same result as no value.
    // NoErrorsIfOptional drops the warning of the optional slot 3 alone. With ErrorWhenMissing the
    // first missing slot, number 2, ends the generation with the text that would have been its
    // warning.
    const Case cases[] = {
        {"", "", {slot2, slot3}, ""},
        {"ON", "", {slot2, slot3}, ""},
        {"", "on", {slot2}, ""},
        {"on", "", {}, slot2},
    };
    for (const Case& c : cases) {
        // Both values are written in every round, so none is left over from the round before.
        connection->SetConfigValue("ErrorWhenMissing", c.errorWhenMissing);
        connection->SetConfigValue("NoErrorsIfOptional", c.noErrorsIfOptional);
        auto generator = NewGenerator(GenSlot());
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        if (!c.raised.empty()) {
            try {
                generator->Generate(id, warnings, playlist, 3600, GenSlot());
                ADD_FAILURE() << "nothing raised";
            } catch (const EMessage& e) {
                EXPECT_EQ(e.Message(), c.raised);
            }
            // An exception leaves the output untouched: the song already chosen for slot 1 is not
            // handed out as a partial hour.
            EXPECT_FALSE(playlist);
            continue;
        }
        generator->Generate(id, warnings, playlist, 3600, GenSlot());
        std::vector<std::string> texts;
        for (int32_t i = 0; i < warnings->GetCount(); ++i)
            texts.push_back(warnings->GetItem(i));
        EXPECT_EQ(texts, c.warnings) << c.errorWhenMissing << "/" << c.noErrorsIfOptional;
        // The missing slots leave no gap; the hour holds the one song.
        EXPECT_EQ(playlist->GetCount(), 1);
    }
}

// ---- openers, closers, timing

TEST_F(DBPlaylistGeneratorTest, OpenerAndCloserCanShareAContainerWithTheItem) {
    // With the container option the three items become a single entry of the hour. It takes title
    // and artists from the middle item, so the jingles do not show in its description.
    const std::string songs = AddFolder("Songs");
    AddItem({"Middle", {"Mid", "Dle"}}, songs);
    const std::string opener = AddItem({"Open", {}, 5, pitJingle, {}});
    const std::string closer = AddItem({"Close", {}, 5, pitJingle, {}});
    auto tpl = NewTemplate();
    auto slot = AddRandomSlot(tpl, songs, true);
    slot->SetOpener(std::stoi(opener));
    slot->SetCloser(std::stoi(closer));
    slot->SetOpenerCloserContainer(true);
    auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot());
    ASSERT_EQ(playlist->GetCount(), 1);
    auto container = Supports<IContainerPlaylistItem>(playlist->GetItem(0));
    ASSERT_TRUE(container);
    EXPECT_EQ(container->GetTitle(), "Middle");
    // The text form ends each line with a line break, including the last.
    EXPECT_EQ(container->GetArtists()->GetText(), "Mid\r\nDle\r\n");
    EXPECT_EQ(Titles(container->GetPlaylist()), (std::vector<std::string>{"Open", "Middle", "Close"}));
}

TEST_F(DBPlaylistGeneratorTest, FixedTimesGoToTheOpenerAndBacktimingToTheJingles) {
    // The fixed time is an offset into the hour, as a fraction of a day: half an hour into 14:00
    // gives 14.5 / 24. It wraps at midnight: one and a half hours into 23:00 is 24.5, which
    // becomes 0.5 / 24.
    const std::string songs = AddFolder("Songs");
    AddItem({"Song", {"S"}}, songs);
    const std::string opener = AddItem({"Open", {}, 5, pitJingle, {}});
    const std::string closer = AddItem({"Close", {}, 5, pitJingle, {}});
    constexpr double kHalfHour = 0.5 / 24;
    constexpr double kHourAndHalf = 1.5 / 24;
    struct Case {
        TTiming timing;
        double fixTime;
        TDateTime slot;
        // Hard and soft times move to the opener, because it now starts the group, and the song
        // and the closer become normal. Backtiming applies to all three. With normal timing the
        // given fix time has no effect on the timings.
        std::vector<TTiming> timings; // opener, item, closer
        double fixedAt;               // of the opener, as a time of day
    };
    const Case cases[] = {
        {timHard, kHalfHour, GenSlot(), {timHard, timNormal, timNormal}, 14.5 / 24},
        {timSoft, kHalfHour, GenSlot(), {timSoft, timNormal, timNormal}, 14.5 / 24},
        {timBacktimed, 0, GenSlot(), {timBacktimed, timBacktimed, timBacktimed}, -1},
        {timHard, kHourAndHalf, GenAt(6, 23), {timHard, timNormal, timNormal}, 0.5 / 24},
        {timNormal, kHalfHour, GenSlot(), {timNormal, timNormal, timNormal}, -1},
    };
    for (const Case& c : cases) {
        auto tpl = NewTemplate();
        auto slot = AddRandomSlot(tpl, songs, true);
        slot->SetOpener(std::stoi(opener));
        slot->SetCloser(std::stoi(closer));
        slot->SetTiming(c.timing);
        slot->SetFixTime(TDateTime(c.fixTime));
        auto playlist = GenerateOnce(StoreTemplate(tpl), c.slot);
        ASSERT_EQ(playlist->GetCount(), 3);
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(playlist->GetItem(i)->GetTiming(), c.timings[static_cast<size_t>(i)])
                << TimingToStr(c.timing) << " entry " << i;
        // The value -1 marks the cases in which no time of day is expected.
        if (c.fixedAt >= 0) {
            EXPECT_NEAR(playlist->GetItem(0)->GetFixTime().Value, c.fixedAt, 1e-9);
        }
    }
}

// ---- sub-playlists

class DBGeneratorSubPlaylistTest : public DBPlaylistGeneratorTest {
protected:
    // Sub-playlist numbers start at 1, so number 2 is "Traffic"; number 0 stands for the main
    // playlist of the hour. Playlist 2 gets two items and playlist 0 a single one, which lets a
    // title show where it was taken from.
    void SetUp() override {
        DBPlaylistGeneratorTest::SetUp();
        SetSubPlaylists({"News", "Traffic", "Ads"});
        m_first = AddItem({"Sub first", {"A"}, 30, pitNews, {}});
        m_second = AddItem({"Sub second", {"B"}, 40, pitNews, {}});
        m_master = AddItem({"Master only", {"M"}, 50, pitMusic, {}});
        PutHourPlaylist(GenSlot(), 2, {m_first, m_second});
        PutHourPlaylist(GenSlot(), 0, {m_master});
    }
    std::string m_first, m_second, m_master;
};

TEST_F(DBGeneratorSubPlaylistTest, NextFromTakesTheItemsInTurnUntilNoneIsLeft) {
    // Each slot takes the next unused item of sub-playlist 2, in stored order, and not the first
    // one again.
    auto tpl = NewTemplate();
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
    const std::string two = StoreTemplate(tpl);
    auto playlist = GenerateOnce(two, GenSlot());
    EXPECT_EQ(Titles(playlist), (std::vector<std::string>{"Sub first", "Sub second"}));
    EXPECT_EQ(playlist->GetItem(0)->GetDatabase(), connection->GetUniqueID());

    // The same template object grows by a slot and is stored again; the ID in "two" still names
    // the stored version with two slots.
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
    const std::string three = StoreTemplate(tpl);
    // The third slot finds both items used. That is an exception here and not a warning, unlike an
    // empty folder behind a random slot.
    EXPECT_EQ(RaisedBy([&] { GenerateOnce(three, GenSlot()); }), "Sub-playlist 2 is empty.");
    // Each hour fetches its sub-playlists anew.
    auto generator = NewGenerator(GenSlot());
    // If the used-up state outlived an hour, the second round would raise the error for an empty
    // sub-playlist.
    for (int round = 0; round < 2; ++round) {
        TRef<IStrings> warnings;
        TRef<IPlaylist> again;
        generator->Generate(two, warnings, again, 3600, GenSlot());
        EXPECT_EQ(again->GetCount(), 2) << round;
    }
}

// An empty title falls back to the name of the sub-playlist, "Traffic"; a given title is kept. The
// first slot takes all items, so the second finds none.
TEST_F(DBGeneratorSubPlaylistTest, TheContainerKindUsesTheSubPlaylistUp) {
    struct Case {
        std::string title;
        std::string expected;
    };
    for (const Case& c : {Case{"", "Traffic"}, Case{"Road news", "Road news"}}) {
        auto tpl = NewTemplate();
        auto slot = AddSlot<TSubPlaylistContainerDBTemplateItem>(tpl);
        slot->SetSubPlaylist(2);
        slot->SetTitle(c.title);
        slot->SetArtist("Desk\r\nStudio");
        slot->SetItemType(pitNews);
        AddSlot<TSubPlaylistContainerDBTemplateItem>(tpl)->SetSubPlaylist(2);
        auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot());
        ASSERT_EQ(playlist->GetCount(), 2);
        auto container = Supports<IContainerPlaylistItem>(playlist->GetItem(0));
        ASSERT_TRUE(container);
        EXPECT_EQ(container->GetTitle(), c.expected);
        EXPECT_EQ(container->GetArtists()->GetText(), "Desk\r\nStudio\r\n");
        EXPECT_EQ(container->GetItemType(), pitNews);
        EXPECT_EQ(Titles(container->GetPlaylist()),
                  (std::vector<std::string>{"Sub first", "Sub second"}));
        // A used-up sub-playlist still yields an entry here: a container with nothing in it, where
        // the "next from" kind would raise an exception.
        auto later = Supports<IContainerPlaylistItem>(playlist->GetItem(1));
        ASSERT_TRUE(later);
        EXPECT_EQ(later->GetPlaylist()->GetCount(), 0);
    }
}

// A hard time is given to the first item alone, while backtiming goes to both items of the
// sub-playlist. The item of the last slot keeps normal timing, as it belongs to another slot.
TEST_F(DBGeneratorSubPlaylistTest, AllFromAddsTheItemsOneByOne) {
    struct Case {
        TTiming timing;
        std::vector<TTiming> timings;
    };
    for (const Case& c : {Case{timNormal, {timNormal, timNormal, timNormal}},
                          Case{timHard, {timHard, timNormal, timNormal}},
                          Case{timBacktimed, {timBacktimed, timBacktimed, timNormal}}}) {
        auto tpl = NewTemplate();
        auto slot = AddSlot<TAllFromSubPlaylistDBTemplateItem>(tpl);
        slot->SetSubPlaylist(2);
        slot->SetTiming(c.timing);
        slot->SetFixTime(TDateTime(0.25 / 24));
        // Used up: a later "all from" adds nothing.
        AddSlot<TAllFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
        // Its item follows directly after the two others in the expected titles, which proves that
        // the slot before it added nothing.
        AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(0);
        auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot());
        EXPECT_EQ(Titles(playlist),
                  (std::vector<std::string>{"Sub first", "Sub second", "Master only"}));
        ASSERT_EQ(playlist->GetCount(), 3);
        for (int32_t i = 0; i < 3; ++i) {
            // The items have to stand in the hour one by one, with no temporary container left
            // around them.
            EXPECT_FALSE(Supports<ITempContainerPlaylistItem>(playlist->GetItem(i)));
            EXPECT_EQ(playlist->GetItem(i)->GetTiming(), c.timings[static_cast<size_t>(i)])
                << TimingToStr(c.timing) << " entry " << i;
        }
        // The offset of a quarter of an hour, added to 14:00, gives 14.25 / 24.
        if (c.timing == timHard) {
            EXPECT_NEAR(playlist->GetItem(0)->GetFixTime().Value, 14.25 / 24, 1e-9);
        }
    }
}

// Plays a 100 s placeholder and a 30 s item from sub-playlist 4, followed by an optional song
// slot. With a target of 130 s the hour is already full and the song is left out; with 131 s one
// second is missing and it is added.
TEST_F(DBGeneratorSubPlaylistTest, AllFromCarriesItemsOfEveryKindAndTheirDuration) {
    auto placeholder = New<TDummyPlaylistItem>(Inst());
    placeholder->SetTitle("Placeholder");
    placeholder->SetDuration(100);
    const std::string dummyID = AddItemObject(TRef<IPlaylistItem>(placeholder.get()), "");
    PutHourPlaylist(GenSlot(), 4, {dummyID, m_first});
    const std::string songs = AddFolder("Songs");
    AddItem({"Song", {"S"}}, songs);
    auto tpl = NewTemplate();
    AddSlot<TAllFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(4);
    AddRandomSlot(tpl, songs, true, true);
    const std::string id = StoreTemplate(tpl);
    struct Case {
        TTimeValue target;
        std::vector<std::string> titles;
    };
    // The two carried items last 130 s.
    for (const Case& c : {Case{130, {"Placeholder", "Sub first"}},
                          Case{131, {"Placeholder", "Sub first", "Song"}}}) {
        TRef<IStrings> warnings;
        auto playlist = GenerateOnce(id, GenSlot(), &warnings, nullptr, c.target);
        EXPECT_EQ(Titles(playlist), c.titles) << c.target;
        // An optional slot passed over because the hour is full is no error and gives no warning.
        EXPECT_EQ(warnings->GetCount(), 0);
    }
}

// Region 2 is given sub-playlist 2. Region 1 has no setting and receives the main playlist. Region
// 3 does not exist in the instance, so its setting is accepted and leaves no content.
TEST_F(DBGeneratorSubPlaylistTest, TheRegionContainerFillsTheInstancesRegionsWithoutUsingUp) {
    auto tpl = NewTemplate();
    auto slot = AddSlot<TRegionContainerDBTemplateItem>(tpl);
    slot->SetSubPlaylist(2, 2);
    slot->SetSubPlaylist(3, 2); // beyond the instance's regions
    slot->SetTitle("Regional");
    slot->SetArtist("Local desk");
    slot->SetItemType(pitNews);
    slot->SetAutoFillMethod(afmSilence);
    // The two following slots still get the first items of both playlists, although the container
    // shows the same ones: filling regions does not use items up.
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(2);
    AddSlot<TNextFromSubPlaylistDBTemplateItem>(tpl)->SetSubPlaylist(0);
    auto playlist = GenerateOnce(StoreTemplate(tpl), GenSlot());
    ASSERT_EQ(playlist->GetCount(), 3);
    auto regions = Supports<IRegionContainerPlaylistItem>(playlist->GetItem(0));
    ASSERT_TRUE(regions);
    EXPECT_EQ(regions->GetTitle(), "Regional");
    EXPECT_EQ(regions->GetArtists()->GetText(), "Local desk\r\n");
    EXPECT_EQ(regions->GetItemType(), pitNews);
    EXPECT_EQ(regions->GetAutoFillMethod(), afmSilence);
    EXPECT_EQ(Titles(regions->GetContent(1)), std::vector<std::string>{"Master only"});
    EXPECT_EQ(Titles(regions->GetContent(2)),
              (std::vector<std::string>{"Sub first", "Sub second"}));
    EXPECT_FALSE(regions->HasContent(3));
    EXPECT_EQ(playlist->GetItem(1)->GetTitle(), "Sub first");
    EXPECT_EQ(playlist->GetItem(2)->GetTitle(), "Master only");
}

// ---- failures that end the generation

TEST_F(DBPlaylistGeneratorTest, FailuresEndTheGeneration) {
    // The expected texts contain folder numbers, so the order of these three lines matters; the
    // assertion on "3" stops the test if the numbering is different.
    const std::string one = AddFolder("One");
    const std::string two = AddFolder("Two");
    const std::string three = AddFolder("Three");
    ASSERT_EQ(three, "3");
    AddItem({"Song", {"S"}}, one);
    AddItem({"Other", {"O"}}, three);
    SetFolderConfig(three, {{"Opener", "99"}});
    SetFolderConfig(two, {{"Closer", "98"}});
    AddItem({"Two song", {"T"}}, two);
    // The kind is registered so that the template can be stored and loaded. The refusal then has
    // to come from the generator, which has no handling for it.
    factory->RegisterClass(kDBTemplateItemCategory,
                           GetFactoryClass(TGenStrangeDBTemplateItem::Class()), 0);
    auto strange = NewTemplate();
    // A working slot stands before the strange one, so this failure comes after an item could
    // already have been chosen.
    AddRandomSlot(strange, one, true);
    AddSlot<TGenStrangeDBTemplateItem>(strange);
    struct Case {
        std::string templateID;
        std::string raised;
    };
    const Case cases[] = {
        {TemplateWithRandomSlot(three), "Error loading opener jingle for folder 3: Invalid item ID: 99"},
        {TemplateWithRandomSlot(two), "Error loading closer jingle for folder 2: Invalid item ID: 98"},
        {StoreTemplate(strange), "Don't know how to handle template item."},
        {"42", "Invalid ID: 42"},
    };
    // Each case gets its own generator and empty outputs, which makes the two checks at the end
    // meaningful: neither the warnings nor the playlist may be set when an exception leaves
    // Generate.
    for (const Case& c : cases) {
        auto generator = NewGenerator(GenSlot());
        TRef<IStrings> warnings;
        TRef<IPlaylist> playlist;
        EXPECT_EQ(RaisedBy([&] { generator->Generate(c.templateID, warnings, playlist, 3600, GenSlot()); }),
                  c.raised);
        EXPECT_FALSE(warnings);
        EXPECT_FALSE(playlist);
    }
}

TEST_F(DBPlaylistGeneratorTest, APenaltyBeyond32BitsEndsTheGenerationAndTheNextOneWorks) {
    // At 1,000,000,000 points for each missing hour the limit of 2,147,483,647 is close. The hour
    // at 15:00 comes first, then the one at 14:00: the last use lies one hour ahead, so four hours
    // are missing and 4,000,000,000 does not fit. At 16:00 two hours are missing, and
    // 2,000,000,000 still does.
    connection->SetConfigValue("TrackSeparationPenalty", "1000000000");
    const std::string folder = AddFolder("Songs");
    const std::string song = AddItem({"Song", {"S"}}, folder);
    const std::string id = TemplateWithRandomSlot(folder);
    auto generator = NewGenerator(GenSlot());
    TRef<IStrings> warnings;
    TRef<IPlaylist> playlist;
    generator->Generate(id, warnings, playlist, 3600, GenAt(6, 15));
    ASSERT_EQ(playlist->GetCount(), 1);
    connection->ClearRequests();
    TRef<IPlaylist> failed;
    EXPECT_THROW(generator->Generate(id, warnings, failed, 3600, GenAt(6, 14)), EIntOverflow);
    EXPECT_FALSE(failed);
    // The failed hour must not change the memory of picks: the last use is still the one at 15:00.
    EXPECT_DOUBLE_EQ(generator->FindItemCacheEntry(song)->LastUse.Value, GenAt(6, 15).Value);
    TRef<IPlaylist> next;
    // The same generator goes on after the exception. The penalty is high, but the song is the
    // only candidate and is picked again.
    generator->Generate(id, warnings, next, 3600, GenAt(6, 16));
    EXPECT_EQ(Titles(next), std::vector<std::string>{"Song"});
    EXPECT_EQ(connection->CountRequests("GET .*"), 0u) << "the caches were kept";
}

} // namespace
} // namespace kestrova::test
