#pragma once
// TPlayerCountdownToolWindowForm ("PlayerCountdown"): a time of the item in the most recently
// started active player: remaining, elapsed, duration, to the next ramp, the EOF warning or to
// the outro. Empty while no such player plays a cueable item; hidden then with AutoHide.

#include "window/toolwindows/base_time_tool_window_form.h"

namespace kestrova {

enum TPlayerCountdownType : uint8_t { pctRemain, pctElapsed, pctDuration, pctRamp, pctEOF, pctOutro };
inline constexpr int kPlayerCountdownTypeCount = 6;

// "Remain", "Elapsed", ... : the stored names.
std::string PlayerCountdownTypeToStr(TPlayerCountdownType type);
// The translated display name ("Remaining time", ...).
std::string PlayerCountdownTypeCaption(TPlayerCountdownType type);

class TPlayerCountdownToolWindowForm : public TBaseTimeToolWindowForm {
    KESTROVA_FORM(TPlayerCountdownToolWindowForm)
public:
    // TimeFormat "nn:ss", TextFormat "%s" (not applied); RampSeparator from the GUI settings.
    TPlayerCountdownToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    static std::string GetClassID() { return "PlayerCountdown"; }
    static std::string GetClassDescription() { return _("Player countdown"); }
    static int32_t GetToolWindowOptions() { return kToolWindowAutoHide; }

    void FormCreate() override;
    std::string GetCaption() override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;
    void GetDisplayText(std::string& text) override;

    TPlayerCountdownType CountdownType = pctRemain;
    bool NearestRamp = false;
    bool EOFWarningAfterEffectiveEnd = true;

private:
    std::string CountdownText();

    std::string m_rampSeparator = "/";
};

} // namespace kestrova
