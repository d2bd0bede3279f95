// The remote command forms of a player: the patterns of TPlayerCommandPatterns and
// TPlayerControl::ExecuteCommand, which carries out what they recognise.
#include "playout/player_commands.h"

#include "core/enum_names.h"
#include "core/gain.h"
#include "core/number_text.h"
#include "core/text_compare.h"
#include "playout/player_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestrova {

namespace {

// Ranges of the scaled fader form when the text names a unit but no range: 64/128/dB is half way
// from -60 to 0, so -30 dB, and 64/128/% is 50 percent.
constexpr double kDefaultLowDB = -60, kDefaultHighDB = 0;
constexpr double kDefaultLowPercent = 0, kDefaultHighPercent = 100;

// The ID taken literally, whatever characters a kind puts in it.
std::string Prefix(const std::string& iCommandID) {
    // The start is anchored and each pattern goes on with a space, so the ID P1 does not match a
    // command for P10.
    return "^\\Q" + iCommandID + "\\E";
}

// NaN for digits beyond what a double holds; the volume made from it is then refused.
double Number(const std::string& iText) {
    return StrToFloatAnySeparatorDef(iText, std::numeric_limits<double>::quiet_NaN());
}

// A number of hundreds of digits, or a range whose width overflows, gives no volume a player
// can take: such a command does nothing.
TPlayerCommandRequest Volume(double iDB) {
    if (!std::isfinite(iDB) || std::abs(iDB) > std::numeric_limits<float>::max()) return {};
    TPlayerCommandRequest request;
    request.Kind = TPlayerCommandRequest::ckVolume;
    request.DB = iDB;
    return request;
}

TPlayerCommandRequest VolumeStep(double iStep) {
    if (!std::isfinite(iStep)) return {};
    TPlayerCommandRequest request;
    request.Kind = TPlayerCommandRequest::ckVolume;
    request.Step = iStep;
    return request;
}

} // namespace

// A step is added to the linear gain, not to the dB value, so the same step moves the dB value
// further at low volumes. At gain 0.5 a step of -0.1 gives 0.4; at gain 0.05 it would give -0.05,
// which has no logarithm and is held at 0. There is no upper limit here.
float TPlayerCommandRequest::VolumeFrom(float iCurrentDB) const {
    if (DB) return static_cast<float>(*DB);
    double gain = std::max(0.0, DBToLinear(iCurrentDB) + Step);
    return static_cast<float>(LinearToDB(gain));
}

TVolumeCommandPatterns::TVolumeCommandPatterns(const std::string& iCommandID) {
    const std::string prefix = Prefix(iCommandID);
    // The sign and the percent sign keep the four forms apart, so their order does not matter: 50%
    // is absolute, +5% and -5% are steps, and -5 or -5.5 is dB. A plus without a percent sign
    // matches none of them.
    m_percent.SetExpression(prefix + " VOLUME\\s+(\\d+)%$");
    m_up.SetExpression(prefix + " VOLUME\\s+\\+(\\d+)%$");
    m_down.SetExpression(prefix + " VOLUME\\s+\\-(\\d+)%$");
    m_dB.SetExpression(prefix + " VOLUME\\s+((\\-)?\\d+(\\.\\d+)?)$");
}

bool TVolumeCommandPatterns::Parse(const std::string& iCommand, TPlayerCommandRequest& oRequest) {
    auto matches = [&](TKestrovaRegExpr& pattern) {
        pattern.SetInputString(iCommand);
        return pattern.Exec();
    };
    // Percent is a share of full gain: 50% becomes gain 0.5 and then dB, while -10% becomes the
    // step -0.1.
    if (matches(m_percent)) oRequest = Volume(LinearToDB(Number(m_percent.Match(1)) / 100));
    else if (matches(m_up)) oRequest = VolumeStep(Number(m_up.Match(1)) / 100);
    else if (matches(m_down)) oRequest = VolumeStep(-Number(m_down.Match(1)) / 100);
    else if (matches(m_dB)) oRequest = Volume(Number(m_dB.Match(1)));
    else return false;
    // True also when the number was refused and oRequest is ckNone, so the caller stops there and
    // tries no further form.
    return true;
}

TPlayerCommandPatterns::TPlayerCommandPatterns(const std::string& iCommandID)
    : m_volume(iCommandID) {
    const std::string prefix = Prefix(iCommandID);
    m_volumeFader.SetExpression(prefix + " VOLUME\\s+(\\d+)/(\\d+)$");
    // Not anchored at the end: whatever follows the recognised part is ignored.
    m_volumeScaled.SetExpression(prefix +
                                 " VOLUME\\s+(\\d+)/(\\d+)(/(%|dB)(/(\\-?\\d+)/(\\-?\\d+))?)?");
    m_option.SetExpression(prefix + " OPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$");
    // The enum value 0 has no word, so the pattern of command i sits at i - 1; Parse adds the 1
    // back.
    m_words = std::vector<TKestrovaRegExpr>(EnumCount<TPlayerCommand>() - 1);
    for (size_t i = 1; i < EnumCount<TPlayerCommand>(); ++i)
        m_words[i - 1].SetExpression(prefix + " \\Q" +
                                     PlayerCommandCaption(static_cast<TPlayerCommand>(i)) +
                                     "\\E$");
}

TPlayerCommandRequest TPlayerCommandPatterns::Parse(const std::string& iCommand) {
    auto matches = [&](TKestrovaRegExpr& pattern) {
        pattern.SetInputString(iCommand);
        return pattern.Exec();
    };
    if (TPlayerCommandRequest volume; m_volume.Parse(iCommand, volume)) return volume;
    // Tried before the scaled form, which is open at its end and would match 64/128 too. Here the
    // position 0.5 goes through ScaleToDB instead of a percent range.
    if (matches(m_volumeFader)) {
        double divisor = Number(m_volumeFader.Match(2));
        if (divisor == 0) return {};
        const double position = Number(m_volumeFader.Match(1)) / divisor;
        if (!std::isfinite(position)) return {};
        return Volume(ScaleToDB(position));
    }
    if (matches(m_volumeScaled)) {
        const TKestrovaRegExpr& m = m_volumeScaled;
        double divisor = Number(m.Match(2));
        if (divisor == 0) return {};
        double position = Number(m.Match(1)) / divisor;
        // Group 4 is the unit, 5 the whole range, 6 and 7 its ends. Without a unit the value
        // counts as percent. A range cut short, as in 64/128/dB/-40, is ignored and the default
        // range applies.
        const bool dB = SameText(m.Match(4), "dB");
        const bool range = !m.Match(5).empty();
        double low = range ? Number(m.Match(6)) : (dB ? kDefaultLowDB : kDefaultLowPercent);
        double high = range ? Number(m.Match(7)) : (dB ? kDefaultHighDB : kDefaultHighPercent);
        // 64/128/dB/-40/0 gives -40 + 0.5 * 40 = -20 dB. The position is not limited to 1, so
        // 2/1/dB gives -60 + 2 * 60 = 60 dB, and a low end above the high one reverses the fader.
        double value = low + position * (high - low);
        return Volume(dB ? value : LinearToDB(value / 100));
    }
    if (matches(m_option)) {
        TPlayerCommandRequest request;
        request.Kind = TPlayerCommandRequest::ckOption;
        request.OptionName = m_option.Match(1);
        request.Switch = m_option.Match(2);
        return request;
    }
    for (size_t i = 0; i < m_words.size(); ++i)
        if (matches(m_words[i])) {
            TPlayerCommandRequest request;
            request.Kind = TPlayerCommandRequest::ckCommand;
            request.Command = static_cast<TPlayerCommand>(i + 1);
            return request;
        }
    return {};
}

std::optional<TPlayerControlOption> FindPlayerOption(const std::string& iName,
                                                     TPlayerControlOptions iAllowed) {
    for (size_t i = 0; i < EnumCount<TPlayerControlOption>(); ++i) {
        auto option = static_cast<TPlayerControlOption>(i);
        if (iAllowed.Contains(option) && SameText(PlayerControlOptionToStr(option), iName))
            return option;
    }
    return std::nullopt;
}

void TPlayerControl::ExecuteCommand(const std::string& iCommand) {
    TUpdateBracket bracket(this);
    // The command ID is fixed once the player is made, so the patterns are too.
    if (!m_commandPatterns) m_commandPatterns = std::make_unique<TPlayerCommandPatterns>(m_commandID);
    TPlayerCommandRequest request = m_commandPatterns->Parse(iCommand);
    switch (request.Kind) {
    case TPlayerCommandRequest::ckVolume:
        SetVolume(request.VolumeFrom(m_volume));
        break;
    case TPlayerCommandRequest::ckOption:
        // Options outside m_runtimeOptions are not found, so a remote command for one changes
        // nothing.
        if (auto option = FindPlayerOption(request.OptionName, m_runtimeOptions))
            SetOptions(SwitchedByCommand(m_options, *option, request.Switch));
        break;
    case TPlayerCommandRequest::ckCommand:
        ExecutePlayerCommand(request.Command);
        break;
    case TPlayerCommandRequest::ckNone:
        break;
    }
}

} // namespace kestrova
