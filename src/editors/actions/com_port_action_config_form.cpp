#include "editors/actions/com_port_action_config_form.h"

#include "core/contracts/serial_port_manager.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

namespace kestrova {

TComPortActionConfigForm::TComPortActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                   const TRef<IInterface>& configObject,
                                                   void* data)
    : TBaseStringActionConfigForm(owner, instance, configObject, data) {
    QFormLayout* layout = ParameterLayout("tsParameters", _("Parameters"));
    cbPort = new QComboBox(edData->parentWidget());
    cbPort->setObjectName("cbPort");
    layout->insertRow(0, ToQString(_("Port:")), cbPort);
}

int32_t TComPortActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IComPortAction>(configObject) ? 3 : 0;
}

void TComPortActionConfigForm::LoadConfig() {
    TBaseStringActionConfigForm::LoadConfig();
    auto action = Supports<IComPortAction>(ConfigObject());
    if (!action)
        return;
    cbPort->clear();
    if (TRef<ISerialPortManager> ports = Instance()->GetSerialPortManager())
        if (TRef<IStrings> names = ports->GetPortList())
            for (int32_t i = 0; i < names->GetCount(); ++i)
                cbPort->addItem(ToQString(names->GetItem(i)));
    const int index = cbPort->findText(ToQString(action->GetPort()), Qt::MatchFixedString);
    cbPort->setCurrentIndex(index >= 0 ? index : (cbPort->count() > 0 ? 0 : -1));
}

void TComPortActionConfigForm::SaveConfig() {
    TBaseStringActionConfigForm::SaveConfig();
    auto action = Supports<IComPortAction>(ConfigObject());
    if (action && cbPort->currentIndex() >= 0)
        action->SetPort(FromQString(cbPort->currentText()));
}

} // namespace kestrova
