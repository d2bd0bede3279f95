#pragma once
// TBaseTimeToolWindowForm: a text tool window that shows a time, remade on every tick of
// timUpdate (250 ms): TextFormat applied to the time CalcTime gives, formatted by TimeFormat.
// An error while the text is made shows its message instead. A double click on the text opens
// the time adjustment dialog.

#include "core/date_time.h"
#include "window/toolwindows/base_text_tool_window_form.h"

class QTimer;

namespace kestrova {

// Whole seconds from from to to, rounded up, both read to the whole millisecond first so that
// a reading on a whole second gives that second exactly.
int64_t CeilSecondsBetween(TDateTime from, TDateTime to);
// The time left to the next full hour, rounded up to a whole second (a whole hour on the hour).
TDateTime TimeToNextHour(TDateTime now);

class TBaseTimeToolWindowForm : public TBaseTextToolWindowForm {
    KESTROVA_FORM(TBaseTimeToolWindowForm)
public:
    static constexpr int kUpdateInterval = 250; // ms

    TBaseTimeToolWindowForm(QWidget* owner, const TInstanceRef& instance);

    void FormCreate() override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // TextFormat over the formatted CalcTime.
    virtual void GetDisplayText(std::string& text);
    virtual TDateTime CalcTime() { return TDateTime(0); }

    // What every tick of timUpdate runs.
    void TimerTick();
    // Opens the time adjustment dialog modally.
    void OpenAdjustTime();

    std::string TimeFormat;
    std::string TextFormat = "%s";
    QTimer* timUpdate = nullptr;
};

} // namespace kestrova
