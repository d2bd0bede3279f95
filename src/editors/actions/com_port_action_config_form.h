#pragma once
// TComPortActionConfigForm: the dialog of an action that sends its text to a serial port: the
// string form with the port chosen among the ports the instance's serial port manager found.
// A port that is not present any more shows the first port, which OK then stores.

#include "editors/actions/base_string_action_config_form.h"

namespace kestrova {

class TComPortActionConfigForm : public TBaseStringActionConfigForm {
    KESTROVA_FORM(TComPortActionConfigForm)
public:
    TComPortActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                             const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;

    QComboBox* cbPort = nullptr;
};

} // namespace kestrova
