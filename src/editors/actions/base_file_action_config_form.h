#pragma once
// TBaseFileActionConfigForm: the dialog of an action on a file: the string form with a button
// that chooses the file in an open dialog with the action's filter.

#include "editors/actions/base_string_action_config_form.h"

class QPushButton;

namespace kestrova {

class TBaseFileActionConfigForm : public TBaseStringActionConfigForm {
    KESTROVA_FORM(TBaseFileActionConfigForm)
public:
    TBaseFileActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                              const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    QPushButton* btnSelect = nullptr;

private:
    void btnSelectClick();
};

} // namespace kestrova
