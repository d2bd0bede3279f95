/*
 * Switches between two panels according to the instance's on-air state. FormCreate starts
 * observing the instance and sets the first state, HandleMessage reacts to later changes, and both
 * go through UpdateOnAirState, which asks the instance afresh. The destructor ends the
 * observation. The base class handles the on-air face's settings, while the off-air face and both
 * captions are loaded and saved here.
 */
#include "window/toolwindows/on_air_status_tool_window_form.h"

#include "core/message_queue.h"
#include "core/observable.h"
#include "window/toolwindows/on_air_status_tool_window_config_form.h"

#include <QLayout>

namespace kestrova {

TOnAirStatusToolWindowForm::TOnAirStatusToolWindowForm(QWidget* owner,
                                                       const TInstanceRef& instance)
    : TBaseTextToolWindowForm(owner, instance) {
    KeyPrefix = "OnAir";
    pnlOffAir = new QWidget(this);
    pnlOffAir->setObjectName("pnlOffAir");
    layout()->addWidget(pnlOffAir);
    m_offAirFace = new TToolWindowTextFace(pnlOffAir);
    // These texts also serve as the defaults LoadConfig passes when no caption is stored.
    SetText(_("On Air"));
    m_offAirFace->SetText(_("Off Air"));
    Face().SetBackgroundColor(0x0000C0);
    Face().SetFont({"Liberation Sans", 14, 1, 0xFFFFFF});
    pnlOffAir->hide();
}

TOnAirStatusToolWindowForm::~TOnAirStatusToolWindowForm() {
    // m_observed is null if FormCreate never ran or the instance is not observable; the queue is
    // tested too, as it may no longer exist.
    if (m_observed && MessageQueue())
        MessageQueue()->StopObserving(m_observed);
}

void TOnAirStatusToolWindowForm::FormCreate() {
    TBaseTextToolWindowForm::FormCreate();
    // The pointer cast gives null for an instance without IObservable; the window then shows the
    // state found here but observes no changes.
    m_observed = dynamic_cast<IObservable*>(Instance().get());
    if (m_observed)
        MessageQueue()->Observe(m_observed);
    // Needed once by hand, because a change message tells only of later changes.
    UpdateOnAirState();
}

void TOnAirStatusToolWindowForm::HandleMessage(const TMessageRef& message) {
    TBaseTextToolWindowForm::HandleMessage(message);
    if (message->GetMessageType() == "INSTANCE_ONAIRCHANGE")
        UpdateOnAirState();
}

void TOnAirStatusToolWindowForm::UpdateOnAirState() {
    // Reads the state from the instance, not from the message, so it can be called at any time and
    // repeated without harm.
    const bool onAir = Instance()->GetOnAir();
    pnlMain->setVisible(onAir);
    pnlOffAir->setVisible(!onAir);
}

TBaseToolWindowConfigForm* TOnAirStatusToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TOnAirStatusToolWindowConfigForm(owner, Instance(), this));
}

void TOnAirStatusToolWindowForm::LoadConfig(const std::string& category,
                                            const std::string& section) {
    TBaseTextToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    SetText(config.ReadString(category, section, "OnAirCaption", Text()));
    m_offAirFace->LoadConfig(config, category, section, "OffAir");
    m_offAirFace->SetText(config.ReadString(category, section, "OffAirCaption", m_offAirFace->Text()));
}

void TOnAirStatusToolWindowForm::SaveConfig(const std::string& category,
                                            const std::string& section) {
    TBaseTextToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteString(category, section, "OnAirCaption", Text());
    m_offAirFace->SaveConfig(config, category, section, "OffAir");
    config.WriteString(category, section, "OffAirCaption", m_offAirFace->Text());
}

} // namespace kestrova
