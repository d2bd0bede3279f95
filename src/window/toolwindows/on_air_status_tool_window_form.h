#pragma once
// TOnAirStatusToolWindowForm ("OnAirStatus"): shows pnlMain (the on-air face, keys under
// "OnAir") while the instance is on air and pnlOffAir (keys under "OffAir") while it is not,
// following "INSTANCE_ONAIRCHANGE". Both faces stand inside the same border margins.

#include "window/toolwindows/base_text_tool_window_form.h"

namespace kestrova {

class TOnAirStatusToolWindowForm : public TBaseTextToolWindowForm {
    KESTROVA_FORM(TOnAirStatusToolWindowForm)
public:
    TOnAirStatusToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    ~TOnAirStatusToolWindowForm() override;
    static std::string GetClassID() { return "OnAirStatus"; }
    static std::string GetClassDescription() { return _("On Air Status"); }

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;
    TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner) override;
    void LoadConfig(const std::string& category, const std::string& section) override;
    void SaveConfig(const std::string& category, const std::string& section) override;

    // Shows the face of the instance's current state.
    void UpdateOnAirState();

    TToolWindowTextFace& OffAirFace() { return *m_offAirFace; }
    QWidget* pnlOffAir = nullptr;

private:
    TToolWindowTextFace* m_offAirFace = nullptr;
    IObservable* m_observed = nullptr;
};

} // namespace kestrova
