#include "editors/actions/stream_action_config_form.h"

#include "core/format_settings.h"
#include "core/time_text.h"
#include "editors/editor_dialogs.h"
#include "gui/qt_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

namespace kestrova {

TStreamActionConfigForm::TStreamActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                 const TRef<IInterface>& configObject, void* data)
    : TURLActionConfigForm(owner, instance, configObject, data) {
    QFormLayout* layout = ParameterLayout("tsParameters", _("Parameters"));
    QWidget* page = layout->parentWidget();
    rbUnlimited = new QRadioButton(ToQString(_("Unlimited")), page);
    rbUnlimited->setObjectName("rbUnlimited");
    rbDuration = new QRadioButton(ToQString(_("Duration:")), page);
    rbDuration->setObjectName("rbDuration");
    edDuration = new QLineEdit(page);
    edDuration->setObjectName("edDuration");
    rbUnlimited->setChecked(true);
    layout->addRow(rbUnlimited);
    auto* row = new QHBoxLayout;
    row->addWidget(rbDuration);
    row->addWidget(edDuration, 1);
    layout->addRow(row);
    connect(rbUnlimited, &QRadioButton::toggled, this, [this] { UpdateDurationField(); });
    connect(rbDuration, &QRadioButton::toggled, this, [this] { UpdateDurationField(); });
    UpdateDurationField();
}

int32_t TStreamActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<IStreamAction>(configObject) ? 4 : 0;
}

void TStreamActionConfigForm::UpdateDurationField() {
    edDuration->setEnabled(rbDuration->isChecked());
}

double TStreamActionConfigForm::TypedDuration() const {
    try {
        return ParseDuration(FromQString(edDuration->text()));
    } catch (const std::exception&) {
        return 0;
    }
}

void TStreamActionConfigForm::LoadConfig() {
    TURLActionConfigForm::LoadConfig();
    auto action = Supports<IStreamAction>(ConfigObject());
    if (!action)
        return;
    const double duration = action->GetDuration();
    (duration > 0 ? rbDuration : rbUnlimited)->setChecked(true);
    edDuration->setText(ToQString(FormatTimeValue(kFormatSettings.LongTimeFormat, false,
                                                  duration > 0 ? duration : 0)));
    UpdateDurationField();
}

void TStreamActionConfigForm::ValidateConfig(bool& accept) {
    TURLActionConfigForm::ValidateConfig(accept);
    if (accept && rbDuration->isChecked() && TypedDuration() <= 0) {
        ShowEditorError(_("Invalid duration."));
        edDuration->setFocus();
        accept = false;
    }
}

void TStreamActionConfigForm::SaveConfig() {
    TURLActionConfigForm::SaveConfig();
    if (auto action = Supports<IStreamAction>(ConfigObject()))
        action->SetDuration(rbDuration->isChecked() ? TypedDuration() : 0);
}

} // namespace kestrova
