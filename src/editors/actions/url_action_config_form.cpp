#include "editors/actions/url_action_config_form.h"

#include "gui/qt_text.h"

#include <QFormLayout>
#include <QLineEdit>

namespace kestrova {

TURLActionConfigForm::TURLActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                           const TRef<IInterface>& configObject, void* data)
    : TBaseActionConfigForm(owner, instance, configObject, data) {
    QFormLayout* layout = ParameterLayout("tsParameters", _("Parameters"));
    edURL = new QLineEdit(layout->parentWidget());
    edURL->setObjectName("edURL");
    layout->addRow(ToQString(_("URL:")), edURL);
    edStreamTitle = new QLineEdit(layout->parentWidget());
    edStreamTitle->setObjectName("edStreamTitle");
    layout->addRow(ToQString(_("Title:")), edStreamTitle);
}

int32_t TURLActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IURLAction>(configObject) ? 3 : 0;
}

void TURLActionConfigForm::LoadConfig() {
    TBaseActionConfigForm::LoadConfig();
    if (auto action = Supports<IURLAction>(ConfigObject())) {
        edURL->setText(ToQString(action->GetURL()));
        edStreamTitle->setText(ToQString(action->GetItemTitle()));
    }
}

void TURLActionConfigForm::SaveConfig() {
    TBaseActionConfigForm::SaveConfig();
    if (auto action = Supports<IURLAction>(ConfigObject())) {
        action->SetURL(FromQString(edURL->text()));
        action->SetItemTitle(FromQString(edStreamTitle->text()));
    }
}

} // namespace kestrova
