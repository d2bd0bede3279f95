#pragma once
// TActionListActionConfigForm: the dialog of the action that runs an action list of its own:
// that list edited in an embedded action list editor on a copy, written back by OK only.

#include "editors/actions/base_action_config_form.h"

namespace kestrova {

class TEditActionListForm;

class TActionListActionConfigForm : public TBaseActionConfigForm {
    KESTROVA_FORM(TActionListActionConfigForm)
public:
    TActionListActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void FormCreate() override;
    void LoadConfig() override;
    void SaveConfig() override;

    TEditActionListForm& Editor() { return *m_editor; }

    QWidget* tsActionList = nullptr;

private:
    TEditActionListForm* m_editor = nullptr;
    TRef<IActionList> m_copy;
};

} // namespace kestrova
