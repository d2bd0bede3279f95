#pragma once
// TPlaylistCommandPatterns: the remote command forms one playout playlist understands, compiled
// once for its number. Every playlist sees every command text, so the patterns are built when
// the playlist first parses one, not for each text.
//
// Used in the playlist's message thread only (one thread at a time).

#include "core/kestrova_reg_expr.h"
#include "core/player_enums.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// What one command text asks of a playlist.
struct TPlaylistCommandRequest {
    enum TKind : uint8_t {
        ckNone,
        ckAutomation, // Word: what follows "AUTOMATION n "
        ckNext,
        ckSwap,       // Player1, Player2: 0-based
        ckOption,     // Word: the option name as written; Switch: "ON", "OFF" or "ON/OFF"
        ckCheck,
        ckLoad,       // Word: the file name as written
        ckInsert,
        ckAppend,
        ckAddFile,
        ckInsertFile,
        ckAllPlayers, // Command
    } Kind = ckNone;
    std::string Word;
    std::string Switch;
    int32_t Player1 = -1;
    int32_t Player2 = -1;
    TPlayerCommand Command = pcNone;
};

class TPlaylistCommandPatterns {
public:
    // iNumber: the playlist's 1-based number.
    explicit TPlaylistCommandPatterns(int32_t iNumber);

    // The first form that matches iCommand, in the order of the forms; ckNone when none does.
    TPlaylistCommandRequest Parse(const std::string& iCommand);

private:
    TKestrovaRegExpr m_automation;
    TKestrovaRegExpr m_next;
    TKestrovaRegExpr m_swap;
    TKestrovaRegExpr m_option;
    TKestrovaRegExpr m_check;
    TKestrovaRegExpr m_load;
    TKestrovaRegExpr m_insert;
    TKestrovaRegExpr m_append;
    TKestrovaRegExpr m_addFile;
    TKestrovaRegExpr m_insertFile;
    std::vector<TKestrovaRegExpr> m_allPlayers; // one per command from pcStart on
};

// The playlist option whose name (without "plco") equals iName ignoring case; AllowAutomation
// is not switched by command.
std::optional<TPlaybackControlOption> FindPlaylistCommandOption(const std::string& iName);

} // namespace kestrova
