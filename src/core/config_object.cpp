/*
 * Runs an object's work according to two switches and restarts it when a critical setting changes.
 * Both setters end in Switch, and loading a configuration goes through SetEnabled, so reading
 * settings can itself start or stop the work.
 */
#include "core/config_object.h"

#include "core/format.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TConfigObject)

TConfigObject::TConfigObject(const TInstanceRef& iInstance) : TUpdateObject(iInstance) {}

void TConfigObject::SetEnabled(bool iValue) {
    Switch(m_enabled, iValue);
}

void TConfigObject::SetActive(bool iValue) {
    Switch(m_active, iValue);
}

// Enabled and Active share one scheme: the work runs while both are on.
void TConfigObject::Switch(bool& field, bool value) {
    TUpdateBracket bracket(this);
    if (field == value)
        return;
    // The address tells which switch was passed in. Turning one off stops the work only if the
    // other is on; otherwise nothing was running.
    const bool& other = &field == &m_enabled ? m_active : m_enabled;
    field = value;
    try {
        if (m_enabled && m_active)
            Activate();
        else if (!value && other)
            Deactivate();
        AddChangeFlags(cdCOStatus);
    } catch (const Exception& e) {
        // The early return above ensures that the old value was the opposite, so this restores it.
        // The status flag is not added by then.
        field = !value;
        Instance()->GetLogger()->SystemLog(
            lcError,
            Format("Error (de-)activating object \"%s\": %s", DoGetCaption(), e.Message()));
    }
}

void TConfigObject::LoadConfig(S iCategory, S iSection) {
    TUpdateBracket bracket(this);
    DoLoadConfig(iCategory, iSection);
}

void TConfigObject::SaveConfig(S iCategory, S iSection) {
    TReadBracket bracket(this);
    DoSaveConfig(iCategory, iSection);
}

std::string TConfigObject::GetCaption() {
    TReadBracket bracket(this);
    return DoGetCaption();
}

void TConfigObject::DoLoadConfig(S iCategory, S iSection) {
    // The present value serves as the default.
    SetEnabled(Config()->ReadOnOff(iCategory, iSection, "Enabled", m_enabled));
}

void TConfigObject::DoSaveConfig(S iCategory, S iSection) {
    Config()->WriteOnOff(iCategory, iSection, "Enabled", m_enabled);
}

std::string TConfigObject::DoGetCaption() {
    return GetClass().GetClassDescription();
}

void TConfigObject::IncUpdateState() {
    TUpdateObject::IncUpdateState();
    // A stopped object needs no restart; its next Activate comes through Switch.
    if (m_active && m_enabled && (ChangeFlags() & cdCORestartCritical) != 0) {
        Deactivate();
        Activate();
    }
}

void TConfigObject::BeforeDestruction() {
    // Done before destruction proper, since a virtual call from a base destructor would no longer
    // reach the subclass's Deactivate.
    SetActive(false);
    TUpdateObject::BeforeDestruction();
}

TRef<IConfiguration> TConfigObject::Config() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config)
        throw ELogicError("The instance has no configuration");
    return config;
}

} // namespace kestrova
