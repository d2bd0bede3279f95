// The remote command forms of a playout playlist: the patterns of TPlaylistCommandPatterns and
// TPlaybackControl::ExecuteCommand, which carries out what they recognise.
#include "playout/playlist_commands.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/exceptions.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/text_compare.h"
#include "core/translate.h"
#include "playout/existing_file_item.h"
#include "playout/playback_control.h"
#include "playout/player_commands.h"

namespace kestrova {

namespace {

// A player number of more digits than an integer holds names no player.
int32_t PlaylistCommandPlayerIndex(const std::string& iNumber) {
    int32_t number = 0;
    // Commands count players from 1, indexes start at 0: "3" gives 2. "0" gives -1, the same value
    // as a number that cannot be read.
    return TryStrToInt(iNumber, number) ? number - 1 : -1;
}

} // namespace

TPlaylistCommandPatterns::TPlaylistCommandPatterns(int32_t iNumber) {
    // The blank at the end belongs to the number: without it the patterns of playlist 1 would also
    // accept commands that start with "PLAYLIST 12".
    const std::string prefix = Format("^PLAYLIST %d ", iNumber);
    // Anchored at the start: a command that merely contains these words (a file name in a LOAD
    // of another playlist, say) must not switch this playlist's automation.
    m_automation.SetExpression(Format("^AUTOMATION\\s%d\\s(.+)$", iNumber));
    m_next.SetExpression(prefix + "NEXT");
    m_swap.SetExpression(prefix + "SWAP\\s+(\\d+)\\s+(\\d+)");
    // The name may contain blanks, since the greedy group gives back only the last word: "OPTION a
    // b ON/OFF" yields "a b" and "ON/OFF". The closing $ makes the match go on from ON to the
    // longer ON/OFF.
    m_option.SetExpression(prefix + "OPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$");
    m_check.SetExpression(prefix + "CHECK$");
    m_load.SetExpression(prefix + "LOAD\\s+(.*)");
    m_insert.SetExpression(prefix + "INSERT\\s+(.*)");
    m_append.SetExpression(prefix + "APPEND\\s+(.*)");
    m_addFile.SetExpression(prefix + "ADDFILE\\s+(.*)");
    m_insertFile.SetExpression(prefix + "INSERTFILE\\s+(.*)");
    // The enum value 0 gets no pattern, so the command with value i sits in slot i - 1; Parse adds
    // the one back.
    m_allPlayers = std::vector<TKestrovaRegExpr>(EnumCount<TPlayerCommand>() - 1);
    // The caption stands between \Q and \E so that characters with a meaning in expressions are
    // taken literally. This form carries no playlist number, so every playlist that is given the
    // text recognises it.
    for (size_t i = 1; i < EnumCount<TPlayerCommand>(); ++i)
        m_allPlayers[i - 1].SetExpression(
            "^ALL PLAYERS \\Q" + PlayerCommandCaption(static_cast<TPlayerCommand>(i)) + "\\E$");
}

// Tries the patterns in a fixed order and returns the request of the first that matches. The input
// text and the groups are kept in the pattern members, so a call changes this object and two calls
// must not run on it at the same time.
TPlaylistCommandRequest TPlaylistCommandPatterns::Parse(const std::string& iCommand) {
    auto matches = [&](TKestrovaRegExpr& pattern) {
        pattern.SetInputString(iCommand);
        return pattern.Exec();
    };
    using R = TPlaylistCommandRequest;
    auto request = [](R::TKind kind, std::string word = {}) {
        R result;
        result.Kind = kind;
        result.Word = std::move(word);
        return result;
    };
    if (matches(m_automation)) return request(R::ckAutomation, m_automation.Match(1));
    if (matches(m_next)) return request(R::ckNext);
    if (matches(m_swap)) {
        R result = request(R::ckSwap);
        result.Player1 = PlaylistCommandPlayerIndex(m_swap.Match(1));
        result.Player2 = PlaylistCommandPlayerIndex(m_swap.Match(2));
        return result;
    }
    if (matches(m_option)) {
        R result = request(R::ckOption, m_option.Match(1));
        result.Switch = m_option.Match(2);
        return result;
    }
    if (matches(m_check)) return request(R::ckCheck);
    // LOAD, INSERT and APPEND come before ADDFILE and INSERTFILE: "INSERT\s+" cannot match
    // "INSERTFILE name", since a blank must follow the word.
    if (matches(m_load)) return request(R::ckLoad, m_load.Match(1));
    if (matches(m_insert)) return request(R::ckInsert, m_insert.Match(1));
    if (matches(m_append)) return request(R::ckAppend, m_append.Match(1));
    if (matches(m_addFile)) return request(R::ckAddFile, m_addFile.Match(1));
    if (matches(m_insertFile)) return request(R::ckInsertFile, m_insertFile.Match(1));
    for (size_t i = 0; i < m_allPlayers.size(); ++i)
        if (matches(m_allPlayers[i])) {
            R result = request(R::ckAllPlayers);
            result.Command = static_cast<TPlayerCommand>(i + 1);
            return result;
        }
    // Text that fits no pattern is not an error: a default request goes back, because commands for
    // other playlists also come through here.
    return {};
}

std::optional<TPlaybackControlOption> FindPlaylistCommandOption(const std::string& iName) {
    for (size_t i = 0; i < EnumCount<TPlaybackControlOption>(); ++i) {
        auto option = static_cast<TPlaybackControlOption>(i);
        // Automation cannot be switched as an option. Its name is treated like an unknown one,
        // which leaves the AUTOMATION form, and with it SetAutomation, as the way to change it by
        // command.
        if (option != plcoAllowAutomation && SameText(PlaybackControlOptionToStr(option), iName))
            return option;
    }
    return std::nullopt;
}

void TPlaybackControl::ExecuteCommand(const std::string& iCommand) {
    // Opened before anything else, so that all the changes one command makes, to several players
    // or items too, fall into a single update.
    TUpdateBracket bracket(this);
    // The number is fixed once the playlist is made, so the patterns are too.
    if (!m_commandPatterns) m_commandPatterns = std::make_unique<TPlaylistCommandPatterns>(m_index + 1);
    // The patterns were made for m_index + 1, so the playlist with index 0 answers to "PLAYLIST
    // 1".
    const TPlaylistCommandRequest request = m_commandPatterns->Parse(iCommand);
    using R = TPlaylistCommandRequest;
    switch (request.Kind) {
    case R::ckNone:
        break;
    case R::ckAutomation:
        ExecuteAutomationWord(request.Word);
        break;
    case R::ckNext:
        AssistNext();
        break;
    case R::ckSwap:
        SwapPlayers(request.Player1, request.Player2);
        break;
    case R::ckOption:
        // An unknown option name is dropped without a log entry. For a known one the whole option
        // set is passed to SetOptions, with just that option switched as the word says.
        if (auto option = FindPlaylistCommandOption(request.Word))
            SetOptions(SwitchedByCommand(m_options, *option, request.Switch));
        break;
    case R::ckCheck:
        if (ErrorCheck()) CommandLog(lcInfo, _("No errors found."));
        else CommandLog(lcError, _("Some items caused errors."));
        break;
    case R::ckLoad:
    case R::ckInsert:
    case R::ckAppend:
    case R::ckAddFile:
    case R::ckInsertFile:
        ExecuteFileCommand(request.Kind, request.Word);
        break;
    case R::ckAllPlayers:
        // Each player resolves a toggle command against its own state, so one toggle sent to all
        // can switch one player on and another off.
        for (auto& player : m_players) player->ExecutePlayerCommand(request.Command);
        break;
    }
}

void TPlaybackControl::ExecuteAutomationWord(const std::string& iWord) {
    // The pattern lets any text through after the number, so the choice is made here by exact
    // comparison. Other words, or one with a trailing blank, do nothing.
    if (iWord == "ON") SetAutomation(true);
    else if (iWord == "OFF") SetAutomation(false);
    else if (iWord == "ON/OFF") SetAutomation(!m_automation);
    else if (iWord == "PLAY") AutomationPlay();
    else if (iWord == "NEXT") AutomationNext();
    else if (iWord == "FORCENEXT") AutomationForceNext();
    else if (iWord == "STOP") AutomationStop();
    else if (iWord == "BREAK") AutomationBreak();
}

// The path is the command's to choose: it is read only through the playlist importers and the
// file import, never handed to a shell.
void TPlaybackControl::ExecuteFileCommand(uint8_t iKind, const std::string& iFilename) {
    using R = TPlaylistCommandRequest;
    // Both texts are chosen before the try block because the handler needs the failure text. That
    // one takes two values, the file name and then the error; the success text takes only the
    // name.
    std::string success, failure;
    switch (iKind) {
    case R::ckLoad:
        success = _("Loaded %s");
        failure = _("Error loading %s: %s");
        break;
    case R::ckInsert:
    case R::ckInsertFile:
        success = _("Inserted %s");
        failure = _("Error inserting %s: %s");
        break;
    case R::ckAppend:
        success = _("Appended %s");
        failure = _("Error appending %s: %s");
        break;
    default:
        success = _("Added %s");
        failure = _("Error adding %s: %s");
        break;
    }
    try {
        IFactory* factory = Instance()->GetFactory();
        // The other kinds use the factory below, so they stop here without one. LOAD goes on, as
        // it passes only the file name to LoadFromFile.
        if (!factory && iKind != R::ckLoad) throw EMessage(_("No factory"));
        switch (iKind) {
        case R::ckLoad:
            LoadFromFile(iFilename);
            break;
        case R::ckInsert:
        case R::ckAppend: {
            // Read completely before anything changes, so a bad file leaves the playlist as it is.
            TRef<IPlaylist> loaded = factory->CreatePlaylistFromFile(iFilename);
            // The next index is asked for after the file has been read, so it reflects the
            // playlist at the moment of inserting.
            if (iKind == R::ckInsert) InsertList(GetNextIndex(), TRef<IBaseList>(loaded.get()), true);
            else Append(TRef<IBaseList>(loaded.get()), true);
            break;
        }
        default: {
            // The item is made before the list is touched, so a file that cannot be turned into an
            // item adds nothing.
            TRef<IPlaylistItem> item = CreateItemOfExistingFile(*factory, iFilename);
            if (iKind == R::ckInsertFile) Insert(GetNextIndex(), IBaseList::TItem(item.get()));
            else Add(IBaseList::TItem(item.get()));
            break;
        }
        }
        CommandLog(lcInfo, Format(success, iFilename));
    } catch (const std::exception& error) {
        // A std::exception from any of the steps ends here as a log entry and does not reach the
        // caller of ExecuteCommand.
        CommandLog(lcError, Format(failure, iFilename, error.what()));
    }
}

void TPlaybackControl::CommandLog(TLogCategory iCategory, const std::string& iText) {
    // Without a logger the text is dropped and the command itself is unaffected.
    if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(iCategory, iText);
}

} // namespace kestrova
