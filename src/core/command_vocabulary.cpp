/*
 * Composes command texts from fixed words, enum captions and the counts that the engine reports.
 * AddBuiltInCommands leads the way: it asks for the counts and calls the group helpers, which
 * build a numbered prefix and pass each finished text to Add. The set behind Add drops repeats, so
 * groups may overlap and may be added in any order. Nothing is taken out again, so the texts
 * reflect the counts at the time of filling; ToStrings copies them out at any moment.
 */
#include "core/command_vocabulary.h"

#include "core/enum_names.h"
#include "core/format.h"
#include "core/string_list_ex.h"
#include "core/strings_adapter.h"

namespace kestrova {

namespace {

// Players know the commands from START to CLOSE; cart players also NEXT and PREVIOUS.
constexpr TPlayerCommand kLastPlayerCommand = pcClose;
// The two limits rely on the order of the enum: the walk starts at pcStart and includes the limit,
// so a command placed in between is offered without a change here.
constexpr TPlayerCommand kLastCartPlayerCommand = pcPrevious;

// Cart players offer just these options, while AddPlayerCommands walks the whole enum.
constexpr TPlayerControlOption kCartPlayerOptions[] = {poLoopAudio, poHookMode, poResetLoop,
                                                       poResetHook};

template <class F> void ForEachPlayerCommand(TPlayerCommand last, F&& body) {
    for (int command = pcStart; command <= last; ++command)
        body(PlayerCommandCaption(static_cast<TPlayerCommand>(command)));
}

} // namespace

// The first spelling stays: after "On Air", adding "ON AIR" changes nothing and the list shows "On
// Air".
void TCommandVocabulary::Add(const std::string& text) {
    m_texts.insert(text);
}

void TCommandVocabulary::AddWords(IStrings& words) {
    for (int32_t i = 0; i < words.GetCount(); ++i)
        Add(words.GetItem(i));
}

TRef<IStrings> TCommandVocabulary::ToStrings() const {
    TStringListEx list;
    list.SetSorted(true);
    for (const std::string& text : m_texts)
        list.Add(text);
    return TStringsAdapter::CreateCopy(list);
}

// The prefix "PLAYER 1-2" and a name X give "PLAYER 1-2 OPTION X ON", then the same with OFF and
// with ON/OFF.
void TCommandVocabulary::AddOptionSwitches(const std::string& prefix,
                                           const std::string& optionName) {
    for (const char* state : {"ON", "OFF", "ON/OFF"})
        Add(Format("%s OPTION %s %s", prefix, optionName, state));
}

// Both numbers are written as passed, counted from 1: the second player of the first playlist gets
// "PLAYER 1-2 VOLUME".
void TCommandVocabulary::AddPlayerCommands(int32_t playlist, int32_t player) {
    std::string prefix = Format("PLAYER %d-%d", playlist, player);
    ForEachPlayerCommand(kLastPlayerCommand,
                         [&](const std::string& command) { Add(prefix + " " + command); });
    Add(prefix + " VOLUME");
    for (size_t option = 0; option < EnumCount<TPlayerControlOption>(); ++option)
        AddOptionSwitches(prefix,
                          PlayerControlOptionToStr(static_cast<TPlayerControlOption>(option)));
}

// The fixed texts go in whatever the count is, so the caller decides whether there is a cart wall
// at all. Add trims nothing, so the text that ends in a space keeps it.
void TCommandVocabulary::AddCartwallCommands(int32_t cartPlayerCount) {
    for (const char* text :
         {"CARTWALL NEXT SET", "CARTWALL PREVIOUS SET", "CARTWALL LOAD SET ", "CARTWALL CLOSE ALL",
          "CARTWALL SHOW", "CARTWALL HIDE", "CARTWALL SHOW/HIDE", "CARTWALL STOP ALL",
          "CARTWALL PFL ON", "CARTWALL PFL OFF", "CARTWALL PFL ON/OFF", "CARTWALL VOLUME xxx"})
        Add(text);
    for (int32_t cart = 1; cart <= cartPlayerCount; ++cart) {
        std::string prefix = Format("CARTWALL %d", cart);
        ForEachPlayerCommand(kLastCartPlayerCommand,
                             [&](const std::string& command) { Add(prefix + " " + command); });
        Add(prefix + " VOLUME xxx");
        for (TPlayerControlOption option : kCartPlayerOptions)
            AddOptionSwitches(prefix, PlayerControlOptionToStr(option));
    }
}

void TCommandVocabulary::AddPlaylistCommands(int32_t playlist, int32_t playerCount) {
    std::string prefix = Format("PLAYLIST %d", playlist);
    for (const char* command :
         {"NEXT", "CURSOR UP", "CURSOR DOWN", "MOVE UP", "MOVE DOWN", "EXTRAPFL ON", "EXTRAPFL OFF",
          "EXTRAPFL ON/OFF", "EDIT", "DELETE", "CHECK"})
        Add(prefix + " " + command);
    // Starting b above a gives each pair once, lower number first: three players yield SWAP 1 2,
    // SWAP 1 3 and SWAP 2 3, a single player none.
    for (int32_t a = 1; a <= playerCount; ++a)
        for (int32_t b = a + 1; b <= playerCount; ++b)
            Add(Format("%s SWAP %d %d", prefix, a, b));
    for (const char* command : {"RECYCLE", "RECYCLE ALL", "MARKASPLAYED", "SKIPTOHERE", "EVENTS",
                                "MIXEDITOR SELECTION", "MIXEDITOR PREVIOUS", "MIXEDITOR NEXT"})
        Add(prefix + " " + command);
    // The first playback control option (automation allowed) is not switched by remotes.
    for (size_t option = plcoAllowAutomation + 1; option < EnumCount<TPlaybackControlOption>();
         ++option)
        AddOptionSwitches(prefix,
                          PlaybackControlOptionToStr(static_cast<TPlaybackControlOption>(option)));
}

// Texts number the playlists from 1, but GetPlayerCount takes an index from 0, hence the playlist
// - 1: "PLAYER 1-1" comes from index 0.
void TCommandVocabulary::AddBuiltInCommands(IEngineInfo& engineInfo) {
    int32_t playlistCount = engineInfo.GetPlaybackControlCount();
    for (int32_t playlist = 1; playlist <= playlistCount; ++playlist)
        for (int32_t player = 1, count = engineInfo.GetPlayerCount(playlist - 1); player <= count;
             ++player)
            AddPlayerCommands(playlist, player);

    Add("ALL PLAYERS START");
    Add("ALL PLAYERS STOP");

    for (int32_t playlist = 1; playlist <= playlistCount; ++playlist)
        for (const char* command :
             {"ON", "OFF", "ON/OFF", "PLAY", "NEXT", "FORCENEXT", "STOP", "BREAK"})
            Add(Format("AUTOMATION %d %s", playlist, command));

    for (const char* text : {"PFL PLAY", "PFL 0", "PFL PAUSE", "PFL END MON"})
        Add(text);
    // Every cue type gets all five verbs, so a type added to the enum shows up here by itself.
    for (size_t type = 0; type < EnumCount<TCuePositionType>(); ++type) {
        std::string position = CuePositionTypeToUpperStr(static_cast<TCuePositionType>(type));
        for (const char* command : {"PLUS", "MINUS", "SET", "TEST", "DELETE"})
            Add(Format("PFL %s %s", position, command));
    }

    for (const char* text : {"EXTRAPFL SAVE", "EXTRAPFL SAVE DATABASE", "EXTRAPFL SAVE TAG",
                             "EXTRAPFL SAVE KMD", "EXTRAPFL CLOSE"})
        Add(text);

    // Without cart players the whole group is left out, even its texts without a number.
    if (int32_t cartPlayerCount = engineInfo.GetCartPlayerCount(); cartPlayerCount > 0)
        AddCartwallCommands(cartPlayerCount);

    for (int32_t playlist = 1; playlist <= playlistCount; ++playlist)
        AddPlaylistCommands(playlist, engineInfo.GetPlayerCount(playlist - 1));

    for (const char* text : {"ON AIR", "OFF AIR", "ON/OFF AIR"})
        Add(text);
}

} // namespace kestrova
