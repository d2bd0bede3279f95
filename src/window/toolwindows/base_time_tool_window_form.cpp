/*
 * Keeps a window's text in step with a time by remaking it on a timer. TimerTick asks the virtual
 * GetDisplayText, which by default formats the virtual CalcTime, so a derived kind can replace the
 * time or the whole text. The formats are read afresh each tick, so changes by LoadConfig or the
 * settings dialog show at the next one.
 */
#include "window/toolwindows/base_time_tool_window_form.h"

#include "core/format.h"
#include "core/format_date_time.h"
#include "window/adjust_time_form.h"
#include "window/toolwindows/base_time_tool_window_config_form.h"

#include <QTimer>

#include <cmath>

namespace kestrova {

namespace {

constexpr int64_t kTimeWindowMsPerHour = 3600000;

// Rounds rather than truncates, because a fraction of a day in a double can lie a hair below the
// millisecond it stands for.
int64_t TimeWindowWholeMs(TDateTime t) {
    return static_cast<int64_t>(std::llround(t.Value * static_cast<double>(kMSecsPerDay)));
}

} // namespace

// C++ division drops the fraction towards zero, so only a positive rest needs the extra one: 1001
// ms gives 2, -1500 ms gives -1.
int64_t CeilSecondsBetween(TDateTime from, TDateTime to) {
    const int64_t ms = TimeWindowWholeMs(to) - TimeWindowWholeMs(from);
    // Division that rounds up for either sign.
    return ms / 1000 + (ms % 1000 > 0 ? 1 : 0);
}

TDateTime TimeToNextHour(TDateTime now) {
    int64_t inHour = TimeWindowWholeMs(now) % kTimeWindowMsPerHour;
    // The remainder takes the sign of the dividend; a negative time is moved into 0 to 3599999
    // here.
    if (inHour < 0)
        inHour += kTimeWindowMsPerHour;
    const int64_t left = kTimeWindowMsPerHour - inHour;
    // Adding 999 rounds up: 500 ms left give 1499 / 1000 = 1 second, returned as a fraction of a
    // day.
    return TDateTime(static_cast<double>((left + 999) / 1000) / kSecondsPerDay);
}

TBaseTimeToolWindowForm::TBaseTimeToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseTextToolWindowForm(owner, instance) {
    timUpdate = new QTimer(this);
    timUpdate->setObjectName("timUpdate");
    timUpdate->setInterval(kUpdateInterval);
    connect(timUpdate, &QTimer::timeout, this, [this] { TimerTick(); });
}

void TBaseTimeToolWindowForm::FormCreate() {
    TBaseTextToolWindowForm::FormCreate();
    Face().OnDblClick = [this] { OpenAdjustTime(); };
    timUpdate->start();
}

TBaseToolWindowConfigForm* TBaseTimeToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TBaseTimeToolWindowConfigForm(owner, Instance(), this));
}

void TBaseTimeToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseTextToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    TimeFormat = config.ReadString(category, section, "TimeFormat", TimeFormat);
    TextFormat = config.ReadString(category, section, "TextFormat", TextFormat);
}

void TBaseTimeToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseTextToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteString(category, section, "TimeFormat", TimeFormat);
    config.WriteString(category, section, "TextFormat", TextFormat);
}

void TBaseTimeToolWindowForm::GetDisplayText(std::string& text) {
    text = Format(TextFormat, FormatDateTimeEx(TimeFormat, CalcTime()));
}

void TBaseTimeToolWindowForm::TimerTick() {
    std::string text;
    try {
        GetDisplayText(text);
    } catch (const std::exception& e) {
        text = e.what();
    }
    SetText(text);
}

void TBaseTimeToolWindowForm::OpenAdjustTime() {
    // exec runs its own event loop, so the window's text goes on updating while the dialog is
    // open.
    TAdjustTimeForm dialog(this, Instance());
    dialog.exec();
}

} // namespace kestrova
