#pragma once
// TConfigObject: the common base of configured objects. The object does its work (opens ports,
// connects, starts threads) only while it is both Enabled (the user's switch) and Active (the
// owner wants it running); Activate and Deactivate start and stop that work.

#include "core/contracts/config_object.h"
#include "core/update_object.h"

namespace kestrova {

class TConfigObject : public TUpdateObject, public virtual IConfigObject {
    KESTROVA_CLASS(TConfigObject)
public:
    explicit TConfigObject(const TInstanceRef& iInstance);

    bool GetEnabled() override { return LockedGet(m_enabled); }
    // A start or stop failure is logged and leaves the switch where it was.
    void SetEnabled(bool iValue) override;
    bool GetActive() override { return LockedGet(m_active); }
    void SetActive(bool iValue) override;
    void LoadConfig(S iCategory, S iSection) override;
    void SaveConfig(S iCategory, S iSection) override;
    std::string GetCaption() override;

    // A running object is stopped before it goes.
    void BeforeDestruction() override;

protected:
    // Subclasses call the inherited operation first, then read or write their own keys.
    virtual void DoLoadConfig(S iCategory, S iSection);
    virtual void DoSaveConfig(S iCategory, S iSection);
    virtual void Activate() {}
    virtual void Deactivate() {}
    virtual std::string DoGetCaption();

    // Restarts the work once at the end of a bracket that marked cdCORestartCritical.
    void IncUpdateState() override;

    TRef<IConfiguration> Config();
    // Marks the object active without running Activate: for an owner that has started the work
    // itself. Inside an update bracket.
    void SetActiveWithoutActivate() { m_active = true; }

private:
    void Switch(bool& field, bool value);

    bool m_enabled = true;
    bool m_active = false;
};

} // namespace kestrova
