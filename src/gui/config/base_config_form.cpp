/*
 * Lays out a dialog with a content panel and OK, Cancel and Apply, runs the subclass's load,
 * validate and save hooks around it, and picks a form class for an object. ConfigureObject asks
 * FindConfigFormAdapter for the best adapter, whose Configure reaches the static Configure here;
 * that creates the form through self and shows it modally. FormCreate loads the values before the
 * dialog appears, and the button handlers write them back to the object.
 */
#include "gui/config/base_config_form.h"

#include "core/contracts/factory.h"
#include "core/observable.h"
#include "gui/gui_exception.h"
#include "gui/qt_text.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace kestrova {

TBaseConfigForm::TBaseConfigForm(QWidget* owner, const TInstanceRef& instance,
                                 const TRef<IInterface>& configObject, void* data)
    : TBaseInstanceForm(owner, instance), m_configObject(configObject), m_data(data) {
    auto* layout = new QVBoxLayout(this);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    layout->addWidget(pnlMain, 1);
    pnlButtons = new QDialogButtonBox(this);
    pnlButtons->setObjectName("pnlButtons");
    btnOk = pnlButtons->addButton(QDialogButtonBox::Ok);
    btnOk->setObjectName("btnOk");
    btnOk->setText(ToQString(_("OK")));
    btnCancel = pnlButtons->addButton(QDialogButtonBox::Cancel);
    btnCancel->setObjectName("btnCancel");
    btnCancel->setText(ToQString(_("Cancel")));
    btnApply = pnlButtons->addButton(QDialogButtonBox::Apply);
    btnApply->setObjectName("btnApply");
    btnApply->setText(ToQString(_("Apply")));
    layout->addWidget(pnlButtons);
    // OK has its own handler in place of accept, because the dialog may close only after
    // validation and saving.
    QObject::connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    QObject::connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
}

TBaseConfigForm::~TBaseConfigForm() = default;

void TBaseConfigForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    LoadConfig();
}

// Changing the frame flag can hide a form that is already visible, so a host shows it after this
// call.
void TBaseConfigForm::SetEmbedded(bool value) {
    m_embedded = value;
    pnlButtons->setVisible(!value);
    setWindowFlag(Qt::FramelessWindowHint, value);
}

// Does not validate: btnApplyClick does that first, and a host that calls this directly gets a
// plain save.
void TBaseConfigForm::ApplyConfig() {
    TRef<IUpdateObject> updating = Supports<IUpdateObject>(m_configObject);
    if (!updating) {
        SaveConfig();
        return;
    }
    updating->BeginUpdate();
    try {
        SaveConfig();
    } catch (...) {
        // The bracket is closed on failure too; otherwise the object would stay in its update
        // state after SaveConfig raised.
        updating->EndUpdate();
        throw;
    }
    updating->EndUpdate();
}

void TBaseConfigForm::btnOkClick() {
    try {
        bool accepted = true;
        ValidateConfig(accepted);
        if (!accepted)
            return;
        SaveConfig();
        accept();
    } catch (const EAbort&) {
        // A silent stop: the dialog stays open.
    }
}

void TBaseConfigForm::btnApplyClick() {
    try {
        bool accepted = true;
        ValidateConfig(accepted);
        if (accepted)
            ApplyConfig();
    } catch (const EAbort&) {
    }
}

bool TBaseConfigForm::ConfigureNew(const TConfigFormClass& self, const TInstanceRef& instance,
                                   const TRef<IInterface>& configObject, void* data) {
    // Calls through self, so a subclass that shadows Configure gets its own version here; a plain
    // call would bind to the base one.
    return self.Configure(self, instance, configObject, data);
}

bool TBaseConfigForm::Configure(const TConfigFormClass& self, const TInstanceRef& instance,
                                const TRef<IInterface>& configObject, void* data) {
    // The form has no Qt owner, so the unique_ptr deletes it once exec returns or raises.
    std::unique_ptr<TBaseConfigForm> form(self.Create(nullptr, instance, configObject, data));
    return form->exec() == QDialog::Accepted;
}

TRef<IConfigFormAdapter> FindConfigFormAdapter(const TInstanceRef& instance,
                                               const TRef<IInterface>& configObject) {
    TRef<IConfigFormAdapter> best;
    int32_t bestScore = 0;
    for (const TRef<IFactoryClass>& factoryClass :
         instance->GetFactory()->GetClasses(IConfigFormAdapter::IID)) {
        TRef<IConfigFormAdapter> adapter = Supports<IConfigFormAdapter>(factoryClass);
        if (!adapter)
            continue;
        const int32_t score = adapter->SupportsObject(configObject);
        // Starting from 0 with a strict comparison rejects classes that answer 0 and keeps the
        // first of equals: scores 0, 10, 10 select the second class.
        if (score > bestScore) {
            best = adapter;
            bestScore = score;
        }
    }
    return best;
}

bool ConfigureObject(const TInstanceRef& instance, const TRef<IInterface>& configObject) {
    if (!configObject)
        return true;
    TRef<IConfigFormAdapter> adapter = FindConfigFormAdapter(instance, configObject);
    return adapter ? adapter->Configure(instance, configObject, false, nullptr) : true;
}

} // namespace kestrova
