#pragma once
// TSplashForm: the splash screen of the playout-type modes while the instance starts its parts:
// the picture "other__splash", the program version and the latest status message of the system
// log. One splash exists at a time; ShowSplash makes it the current one. CloseSplash starts its
// close timer, which frees it; a splash still current when the start sequence ends is freed then
// (FreeSplash). GUI thread only.

#include "gui/base_instance_form.h"

#include <string>

class QLabel;
class QTimer;

namespace kestrova {

class TSplashForm : public TBaseInstanceForm {
    KESTROVA_FORM(TSplashForm)
public:
    TSplashForm(QWidget* owner, const TInstanceRef& instance);
    ~TSplashForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& iMessage) override;

    // Starts the close timer; a second call changes nothing.
    virtual void CloseSplash();

    // The status line, painted at once when shown.
    void SetStatus(const std::string& text);
    std::string StatusText() const;
    std::string VersionText() const;
    static constexpr int kCloseDelayMs = 500;

private:
    void CloseTimerFired();

    QLabel* m_picture = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_closeTimer = nullptr;
};

// Creates and shows the splash with the translated "Initializing..." as its status, and makes it
// the current splash (a splash current before is freed).
TSplashForm* ShowSplash(const TInstanceRef& instance);
// The current splash, or none.
TSplashForm* CurrentSplash();
// Sets the current splash's status, painted at once; nothing without a splash.
void SetSplashStatus(const std::string& text);
// Frees the current splash now, and any splash whose close timer released it.
void FreeSplash();

} // namespace kestrova
