#pragma once
// TPlayerCommandPatterns: the remote command forms one player understands, compiled once for
// its command ID. Every player of every playlist and the cart wall sees every command text, so
// the patterns are built when the player is made, not for each text.
//
// Used under the player's lock only (one thread at a time).

#include "core/kestrova_reg_expr.h"
#include "core/player_enums.h"

#include <optional>
#include <string>
#include <vector>

namespace kestrova {

// What one command text asks of the player.
struct TPlayerCommandRequest {
    enum TKind : uint8_t { ckNone, ckVolume, ckOption, ckCommand } Kind = ckNone;
    // ckVolume: either an absolute volume in dB, or a linear step (a fraction of full gain)
    // from the current volume, since two forms are relative to it.
    std::optional<double> DB;
    double Step = 0;
    // ckOption
    std::string OptionName;
    std::string Switch; // "ON", "OFF" or "ON/OFF"
    // ckCommand
    TPlayerCommand Command = pcNone;

    // The new volume for ckVolume requests, from the current one.
    float VolumeFrom(float iCurrentDB) const;
};

// The four volume forms of a command ID ("n%", "+n%", "-n%" and "x" dB), which the cart wall
// also takes for all its pads under its own ID.
class TVolumeCommandPatterns {
public:
    explicit TVolumeCommandPatterns(const std::string& iCommandID);

    // Whether a form matched; oRequest is then its volume, or ckNone for a number no volume can
    // be made of.
    bool Parse(const std::string& iCommand, TPlayerCommandRequest& oRequest);

private:
    TKestrovaRegExpr m_percent;
    TKestrovaRegExpr m_up;
    TKestrovaRegExpr m_down;
    TKestrovaRegExpr m_dB;
};

class TPlayerCommandPatterns {
public:
    explicit TPlayerCommandPatterns(const std::string& iCommandID);

    // The first form that matches iCommand, in the order of the forms; ckNone when none does
    // or when a fader form divides by zero.
    TPlayerCommandRequest Parse(const std::string& iCommand);

private:
    TVolumeCommandPatterns m_volume;
    TKestrovaRegExpr m_volumeFader;
    TKestrovaRegExpr m_volumeScaled;
    TKestrovaRegExpr m_option;
    std::vector<TKestrovaRegExpr> m_words; // one per command from pcStart on
};

// iOptions with iOption switched as an "OPTION" command says: "ON" adds it, "OFF" removes it,
// "ON/OFF" toggles it.
template <class TSet, class TOption>
TSet SwitchedByCommand(TSet iOptions, TOption iOption, const std::string& iSwitch) {
    if (iSwitch == "ON" || (iSwitch == "ON/OFF" && !iOptions.Contains(iOption))) iOptions.Include(iOption);
    else iOptions.Exclude(iOption);
    return iOptions;
}

// The player options whose name (without "po") equals iName ignoring case, among iAllowed.
std::optional<TPlayerControlOption> FindPlayerOption(const std::string& iName,
                                                     TPlayerControlOptions iAllowed);

} // namespace kestrova
