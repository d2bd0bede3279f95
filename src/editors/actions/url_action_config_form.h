#pragma once
// TURLActionConfigForm: the dialog of an action that puts what a URL gives into a playlist: the
// URL and the title of the item it builds.

#include "editors/actions/base_action_config_form.h"

namespace kestrova {

class TURLActionConfigForm : public TBaseActionConfigForm {
    KESTROVA_FORM(TURLActionConfigForm)
public:
    TURLActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                         const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;

    QLineEdit* edURL = nullptr;
    QLineEdit* edStreamTitle = nullptr;
};

} // namespace kestrova
