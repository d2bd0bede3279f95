#pragma once
// TCommandVocabulary: the remote command texts the running system understands, as the pick list
// of every form where a user types a command. The built-in texts carry the playlist, player and
// cart player numbers of the engine (or of the configuration while no engine runs); modules add
// their own words. Each text is held once, compared without regard to case, and the list comes
// out sorted by the program's case-folded text order.

#include "core/contracts/engine.h"
#include "core/contracts/strings.h"
#include "core/text_compare.h"

#include <set>
#include <string>

namespace kestrova {

class TCommandVocabulary {
public:
    // The instance's own commands: players, automation, PFL, cart wall, playlists, on air.
    void AddBuiltInCommands(IEngineInfo& engineInfo);
    // A text that the vocabulary already holds in any case is not added again.
    void Add(const std::string& text);
    void AddWords(IStrings& words);

    size_t Count() const { return m_texts.size(); }
    // A new sorted list holding every text once.
    TRef<IStrings> ToStrings() const;

private:
    void AddPlayerCommands(int32_t playlist, int32_t player);
    void AddCartwallCommands(int32_t cartPlayerCount);
    void AddPlaylistCommands(int32_t playlist, int32_t playerCount);
    // "<prefix> OPTION <name> ON", "... OFF" and "... ON/OFF".
    void AddOptionSwitches(const std::string& prefix, const std::string& optionName);

    std::set<std::string, TTextLess> m_texts;
};

} // namespace kestrova
