#pragma once
// IConfigObject: something a user sets up as one entry of a list (a remote, a database, a log
// interface ...). It can be switched on and off, started and stopped, and keeps its settings in
// one section of a configuration category.

#include "core/observable.h"

#include <string>

namespace kestrova {

// Change details of configured objects.
inline constexpr TChangeFlags cdCOGeneral = 1;
inline constexpr TChangeFlags cdCOStatus = 2;          // Enabled or Active changed
inline constexpr TChangeFlags cdCORestartCritical = 4; // takes effect after a restart of the work

class IConfigObject : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{67A9B82C-D94C-4297-9241-DD2B47918FE3}");
    using S = const std::string&;

    virtual bool GetEnabled() = 0;
    virtual void SetEnabled(bool iValue) = 0;
    virtual bool GetActive() = 0;
    virtual void SetActive(bool iValue) = 0;
    virtual void LoadConfig(S iCategory, S iSection) = 0;
    virtual void SaveConfig(S iCategory, S iSection) = 0;
    virtual std::string GetCaption() = 0;
};

} // namespace kestrova
