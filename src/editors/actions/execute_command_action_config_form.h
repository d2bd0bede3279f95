#pragma once
// TExecuteCommandActionConfigForm: the dialog of the action that runs a command of the program:
// the command typed or chosen among the command names of the instance's vocabulary.

#include "editors/actions/base_action_config_form.h"

namespace kestrova {

class TExecuteCommandActionConfigForm : public TBaseActionConfigForm {
    KESTROVA_FORM(TExecuteCommandActionConfigForm)
public:
    TExecuteCommandActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                    const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;

    QComboBox* cbCommand = nullptr;
};

} // namespace kestrova
