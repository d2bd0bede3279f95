/*
 * Turns the state of the first active player into a countdown text. Each call of GetDisplayText
 * has CountdownText go from the engine to the player, its source and the source's item, then pick
 * a value by CountdownType. An empty text is the common answer for "nothing to show", whatever the
 * cause, and with AutoHide it also hides the window. Nothing is remembered between calls except
 * the settings and the ramp separator, which FormCreate reads once.
 */
#include "window/toolwindows/player_countdown_tool_window_form.h"

#include "core/contracts/engine.h"
#include "core/format_date_time.h"
#include "core/ramp_countdown.h"
#include "playout/player_interface.h"
#include "window/toolwindows/player_countdown_tool_window_config_form.h"

#include <algorithm>
#include <array>

namespace kestrova {

namespace {

// Indexed by TPlayerCountdownType, so the order must follow the enum. These names are written to
// the configuration; renaming one makes stored settings unreadable.
constexpr std::array<const char*, kPlayerCountdownTypeCount> kPlayerCountdownNames = {
    "Remain", "Elapsed", "Duration", "Ramp", "EOF", "Outro"};

std::string PlayerCountdownSeconds(const std::string& format, TTimeValue seconds) {
    return FormatDateTimeEx(format, TimeValueToDateTime(seconds));
}

} // namespace

std::string PlayerCountdownTypeToStr(TPlayerCountdownType type) {
    // at() throws std::out_of_range for a value outside the table.
    return kPlayerCountdownNames.at(type);
}

std::string PlayerCountdownTypeCaption(TPlayerCountdownType type) {
    switch (type) {
    case pctRemain:
        return _("Remaining time");
    case pctElapsed:
        return _("Elapsed time");
    case pctDuration:
        return _("Duration");
    case pctRamp:
        return _("Remaining ramp");
    case pctEOF:
        return _("EOF warning");
    case pctOutro:
        return _("Remaining time to outro");
    }
    return {};
}

TPlayerCountdownToolWindowForm::TPlayerCountdownToolWindowForm(QWidget* owner,
                                                               const TInstanceRef& instance)
    : TBaseTimeToolWindowForm(owner, instance) {
    TimeFormat = "nn:ss";
    TextFormat = "%s";
}

void TPlayerCountdownToolWindowForm::FormCreate() {
    TBaseTimeToolWindowForm::FormCreate();
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        m_rampSeparator = config->ReadString(ccGUI, "General", "RampSeparator", "/");
}

std::string TPlayerCountdownToolWindowForm::GetCaption() {
    return Format("%s (%s)", GetClassDescription(), PlayerCountdownTypeCaption(CountdownType));
}

TBaseToolWindowConfigForm* TPlayerCountdownToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TPlayerCountdownToolWindowConfigForm(owner, Instance(), this));
}

void TPlayerCountdownToolWindowForm::LoadConfig(const std::string& category,
                                                const std::string& section) {
    TBaseTimeToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    const std::string type = config.ReadString(category, section, "CountdownType",
                                               PlayerCountdownTypeToStr(CountdownType));
    // Compares case-sensitively with each name; an unknown one matches nothing and leaves
    // CountdownType as it was.
    for (int i = 0; i < kPlayerCountdownTypeCount; ++i)
        if (type == kPlayerCountdownNames[static_cast<size_t>(i)])
            CountdownType = static_cast<TPlayerCountdownType>(i);
    NearestRamp = config.ReadOnOff(category, section, "NearestRamp", NearestRamp);
    EOFWarningAfterEffectiveEnd = config.ReadOnOff(category, section, "EOFWarningAfterEffectiveEnd",
                                                   EOFWarningAfterEffectiveEnd);
}

void TPlayerCountdownToolWindowForm::SaveConfig(const std::string& category,
                                                const std::string& section) {
    TBaseTimeToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteString(category, section, "CountdownType", PlayerCountdownTypeToStr(CountdownType));
    config.WriteOnOff(category, section, "NearestRamp", NearestRamp);
    config.WriteOnOff(category, section, "EOFWarningAfterEffectiveEnd", EOFWarningAfterEffectiveEnd);
}

void TPlayerCountdownToolWindowForm::GetDisplayText(std::string& text) {
    text = CountdownText();
    // WindowShown must hold in any case. Without AutoHide an empty text leaves the window visible
    // but blank.
    setVisible(WindowShown && !(text.empty() && AutoHide));
}

std::string TPlayerCountdownToolWindowForm::CountdownText() {
    TRef<IEngine> engine = Instance()->GetEngine();
    if (!engine)
        return {};
    const TInterfaceList players = engine->GetActivePlayers();
    // Only the first active player counts. The empty test must come first, as front() on an empty
    // list is undefined.
    TRef<IPlayerControl> player = players.empty() ? nullptr : Supports<IPlayerControl>(players.front());
    if (!player)
        return {};
    TRef<IAudioSource> source = player->GetSource();
    TRef<IPlaylistItem> playerItem = player->GetItem();
    // The player's item and the source must both be fit for playout, and each null test stands
    // before the first use of its pointer. The item checked here comes from the player, while the
    // times below come from the source's item.
    if (!source || !source->IsCueable() || !playerItem || !playerItem->IsPlayable() ||
        !playerItem->IsCueable())
        return {};
    TRef<IPlaylistItem> item = source->GetItem();
    if (!item)
        return {};
    const TTimeValue pos = source->GetPosition();
    const TPlayerState state = player->GetState();
    // A fading player still counts as running, so ramp and EOF texts stay through a fade.
    const bool running = state == psPlaying || state == psFading;
    switch (CountdownType) {
    case pctRemain:
        // At position 125 with the display end at 200 the value is 75; beyond the end it stays at
        // 0 instead of going negative.
        return PlayerCountdownSeconds(TimeFormat,
                                      std::max<TTimeValue>(0, item->GetEffectiveDisplayEnd() - pos));
    case pctElapsed:
        // Counted from the cue-in point, not the start of the file: position 12 with cue-in at 2
        // gives 10.
        return PlayerCountdownSeconds(TimeFormat, pos - item->GetCuePosition(ptCueIn));
    case pctDuration:
        return PlayerCountdownSeconds(TimeFormat, item->GetEffectiveDisplayDuration());
    case pctRamp:
        return running ? GetItemRampCountdownText(item, source, NearestRamp, TimeFormat,
                                                  m_rampSeparator)
                       : std::string();
    case pctEOF: {
        const TTimeValue warning = player->GetEOFWarning();
        const TTimeValue end = item->GetEffectiveDisplayEnd();
        // A warning time of 0 or less turns the warning off. With end 200 and warning 10 the text
        // stays empty up to and including 190.
        if (!running || warning <= 0 || pos <= end - warning)
            return {};
        // Goes on with the same example: 195 shows 5 and 200 shows 0; past 200 the text is "EOF"
        // or empty, depending on the option.
        if (end - pos >= 0)
            return PlayerCountdownSeconds(TimeFormat, end - pos);
        return EOFWarningAfterEffectiveEnd ? "EOF" : "";
    }
    case pctOutro: {
        const TTimeValue outro = item->GetCuePosition(ptOutro);
        // An outro at 0 or below is taken as not set. With outro 180, position 170 shows 10, and
        // from 180 on the text is empty.
        return outro > 0 && outro > pos ? PlayerCountdownSeconds(TimeFormat, outro - pos)
                                        : std::string();
    }
    }
    // Reached only when CountdownType holds none of the values handled above.
    return {};
}

} // namespace kestrova
