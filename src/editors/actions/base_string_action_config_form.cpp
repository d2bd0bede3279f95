/*
 * Adds a first tab with one labelled text and moves that text between the field and the
 * IStringAction. The label starts blank because its caption belongs to the action, so LoadConfig
 * sets both.
 */
#include "editors/actions/base_string_action_config_form.h"

#include "gui/qt_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace kestrova {

TBaseStringActionConfigForm::TBaseStringActionConfigForm(QWidget* owner,
                                                         const TInstanceRef& instance,
                                                         const TRef<IInterface>& configObject,
                                                         void* data)
    : TBaseActionConfigForm(owner, instance, configObject, data) {
    // Comes first because the widgets below take the new tab, the layout's parent widget, as their
    // parent.
    QFormLayout* layout = ParameterLayout("tsParameters", _("Parameters"));
    lblDataCaption = new QLabel(layout->parentWidget());
    lblDataCaption->setObjectName("lblDataCaption");
    edData = new QLineEdit(layout->parentWidget());
    edData->setObjectName("edData");
    // The field is added inside a layout, so the form layout does not tie it to the label by
    // itself.
    lblDataCaption->setBuddy(edData);
    m_dataRow = new QHBoxLayout;
    // The stretch gives edData the spare width, so a button added later keeps its own size.
    m_dataRow->addWidget(edData, 1);
    layout->addRow(lblDataCaption, m_dataRow);
}

int32_t TBaseStringActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IStringAction>(configObject) ? 2 : 0;
}

void TBaseStringActionConfigForm::LoadConfig() {
    TBaseActionConfigForm::LoadConfig();
    if (TRef<IStringAction> action = StringAction()) {
        lblDataCaption->setText(ToQString(action->GetDataCaption() + ":"));
        edData->setText(ToQString(action->GetData()));
    }
}

void TBaseStringActionConfigForm::SaveConfig() {
    TBaseActionConfigForm::SaveConfig();
    if (TRef<IStringAction> action = StringAction())
        action->SetData(FromQString(edData->text()));
}

} // namespace kestrova
