#include "editors/actions/execute_command_action_config_form.h"

#include "gui/qt_text.h"

#include <QComboBox>
#include <QFormLayout>

namespace kestrova {

TExecuteCommandActionConfigForm::TExecuteCommandActionConfigForm(
    QWidget* owner, const TInstanceRef& instance, const TRef<IInterface>& configObject, void* data)
    : TBaseActionConfigForm(owner, instance, configObject, data) {
    QFormLayout* layout = ParameterLayout("tsParameters", _("Parameters"));
    cbCommand = new QComboBox(layout->parentWidget());
    cbCommand->setObjectName("cbCommand");
    cbCommand->setEditable(true);
    cbCommand->setInsertPolicy(QComboBox::NoInsert);
    cbCommand->setMinimumContentsLength(30);
    layout->addRow(ToQString(_("Command:")), cbCommand);
}

int32_t TExecuteCommandActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IExecuteCommandAction>(configObject) ? 3 : 0;
}

void TExecuteCommandActionConfigForm::LoadConfig() {
    TBaseActionConfigForm::LoadConfig();
    auto action = Supports<IExecuteCommandAction>(ConfigObject());
    if (!action)
        return;
    cbCommand->clear();
    if (TRef<IStrings> commands = Instance()->GetCommandList())
        for (int32_t i = 0; i < commands->GetCount(); ++i)
            cbCommand->addItem(ToQString(commands->GetItem(i)));
    cbCommand->setEditText(ToQString(action->GetData()));
}

void TExecuteCommandActionConfigForm::SaveConfig() {
    TBaseActionConfigForm::SaveConfig();
    if (auto action = Supports<IExecuteCommandAction>(ConfigObject()))
        action->SetData(FromQString(cbCommand->currentText()));
}

} // namespace kestrova
