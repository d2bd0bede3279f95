/*
 * Fills one set of controls from the selected endpoint and lets the controls' own change signals
 * write edits back. Control runs down a chain: tcMainChange refills the device list,
 * cbDeviceChange takes up the selection and shows buffer and period, and rbModeSharedClick shows
 * rate and channels to suit the mode. The edits' handlers store through Selected(), so
 * m_currentTab and m_selected must be right before a text is set. SaveConfig reads the devices and
 * not the edited copies, so edits reach the configuration only after ApplyConfig has run.
 */
#include "audio/forms/bass_wasapi_config_page.h"

#include "audio/audio_config_category.h"
#include "audio/bass_wasapi_module.h"
#include "core/contracts/configuration.h"
#include "core/module_lookup.h"
#include "core/number_text.h"
#include "core/translate.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QVBoxLayout>

namespace kestrova {

namespace {

// An edit and its up-down control side by side; the control moves the edit's number.
QSpinBox* WasapiUpDown(QWidget* parent, QLineEdit* edit, int maximum, const char* name) {
    // The connection runs one way, from the control to the edit; TakeUpDown carries typed text the
    // other way. The range set here is what bounds the stored number, since the edit itself has no
    // validator.
    auto* upDown = new QSpinBox(parent);
    upDown->setObjectName(name);
    upDown->setRange(0, maximum);
    upDown->setFixedWidth(upDown->sizeHint().height());
    QObject::connect(upDown, &QSpinBox::valueChanged, edit, [edit](int value) {
        if (edit->text() != QString::number(value)) edit->setText(QString::number(value));
    });
    return upDown;
}

QLineEdit* WasapiEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TBassWAPIConfigPageForm::TBassWAPIConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    tcMain = new QTabBar(pnlMain);
    tcMain->setObjectName("tcMain");
    tcMain->addTab(ToQString(_("Output")));
    tcMain->addTab(ToQString(_("Input")));
    layout->addWidget(tcMain);

    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(ToQString(_("Device:")), pnlMain));
    cbDevice = new QComboBox(pnlMain);
    cbDevice->setObjectName("cbDevice");
    deviceRow->addWidget(cbDevice, 1);
    btnDeviceInfo = new QPushButton(ToQString(_("Info")), pnlMain);
    btnDeviceInfo->setObjectName("btnDeviceInfo");
    deviceRow->addWidget(btnDeviceInfo);
    layout->addLayout(deviceRow);

    auto* mode = new QGroupBox(ToQString(_("Mode")), pnlMain);
    auto* modeLayout = new QVBoxLayout(mode);
    rbModeShared = new QRadioButton(ToQString(_("Shared")), mode);
    rbModeShared->setObjectName("rbModeShared");
    rbModeExclusive = new QRadioButton(ToQString(_("Exclusive")), mode);
    rbModeExclusive->setObjectName("rbModeExclusive");
    modeLayout->addWidget(rbModeShared);
    modeLayout->addWidget(rbModeExclusive);
    layout->addWidget(mode);

    auto* grid = new QGridLayout;
    edSampleRate = WasapiEdit(pnlMain, "edSampleRate");
    edChannels = WasapiEdit(pnlMain, "edChannels");
    udChannels = WasapiUpDown(pnlMain, edChannels, 32, "udChannels");
    edBufferSize = WasapiEdit(pnlMain, "edBufferSize");
    udBufferSize = WasapiUpDown(pnlMain, edBufferSize, 10000, "udBufferSize");
    edUpdatePeriod = WasapiEdit(pnlMain, "edUpdatePeriod");
    udUpdatePeriod = WasapiUpDown(pnlMain, edUpdatePeriod, 1000, "udUpdatePeriod");
    grid->addWidget(new QLabel(ToQString(_("Sample rate:")), pnlMain), 0, 0);
    grid->addWidget(edSampleRate, 0, 1);
    grid->addWidget(new QLabel(ToQString(_("Channels:")), pnlMain), 1, 0);
    grid->addWidget(edChannels, 1, 1);
    grid->addWidget(udChannels, 1, 2);
    grid->addWidget(new QLabel(ToQString(_("Buffer size (ms):")), pnlMain), 2, 0);
    grid->addWidget(edBufferSize, 2, 1);
    grid->addWidget(udBufferSize, 2, 2);
    grid->addWidget(new QLabel(ToQString(_("Update period (ms):")), pnlMain), 3, 0);
    grid->addWidget(edUpdatePeriod, 3, 1);
    grid->addWidget(udUpdatePeriod, 3, 2);
    layout->addLayout(grid);
    layout->addStretch(1);

    // Connected only once the controls exist. Adding the first tab makes it current, and a
    // tcMainChange run from that signal would reach cbDevice while it is still null. With pnlMain
    // as context, the connections end when the panel is destroyed.
    QObject::connect(tcMain, &QTabBar::currentChanged, pnlMain, [this] { tcMainChange(); });
    QObject::connect(cbDevice, &QComboBox::currentIndexChanged, pnlMain, [this] { cbDeviceChange(); });
    // clicked is sent for the user's clicks and not for setChecked, so cbDeviceChange can set a
    // button without running the mode handler halfway through its filling.
    QObject::connect(rbModeShared, &QRadioButton::clicked, pnlMain, [this] { rbModeSharedClick(); });
    QObject::connect(rbModeExclusive, &QRadioButton::clicked, pnlMain, [this] { rbModeSharedClick(); });
    QObject::connect(edSampleRate, &QLineEdit::textChanged, pnlMain, [this] { edSampleRateChange(); });
    QObject::connect(edChannels, &QLineEdit::textChanged, pnlMain, [this] { edChannelsChange(); });
    QObject::connect(edBufferSize, &QLineEdit::textChanged, pnlMain, [this] { edBufferSizeChange(); });
    QObject::connect(edUpdatePeriod, &QLineEdit::textChanged, pnlMain, [this] { edUpdatePeriodChange(); });
}

std::string TBassWAPIConfigPageForm::GetPagePath() { return _("Audio Settings") + "\\" + _("ALSA"); }

void TBassWAPIConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    auto module = Supports<IBassWASAPIModule>(TRef<IInterface>(FindModule(Instance(), IBassWASAPIModule::IID, true).get()));
    auto fill = [](const TRef<IBassWASAPIPhysicalDevice>& device) {
        TWASAPIDeviceSettings settings;
        settings.Exclusive = device->GetExclusive();
        settings.SampleRate = device->GetSampleRate();
        settings.Channels = device->GetChannels();
        settings.BufferSize = device->GetBufferSize();
        settings.UpdatePeriod = device->GetUpdatePeriod();
        settings.Device = device;
        return settings;
    };
    // Both lists are complete before Selected() hands out a pointer into them; appending to a
    // vector later could leave such a pointer dangling.
    for (int32_t i = 0; i < module->GetPlaybackDeviceCount(); ++i)
        m_settings[0].push_back(fill(TRef<IBassWASAPIPhysicalDevice>(module->GetPlaybackDevice(i).get())));
    for (int32_t i = 0; i < module->GetRecordDeviceCount(); ++i)
        m_settings[1].push_back(fill(TRef<IBassWASAPIPhysicalDevice>(module->GetRecordDevice(i).get())));
    // The first tab became current before the signals were connected, so its list has to be filled
    // by a direct call.
    tcMainChange();
}

// Null means that nothing is selected, and the handlers then store nothing. An empty combo box
// reports index -1, which the first test catches; the second keeps an index beyond the current
// tab's list from being used.
TWASAPIDeviceSettings* TBassWAPIConfigPageForm::Selected() {
    TWASAPIDeviceSettingsArray& settings = m_settings[static_cast<size_t>(m_currentTab)];
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= settings.size()) return nullptr;
    return &settings[static_cast<size_t>(m_selected)];
}

void TBassWAPIConfigPageForm::tcMainChange() {
    // A bar without a current tab reports -1; the value indexes m_settings, so it is kept at 0 or
    // above.
    m_currentTab = std::max(0, tcMain->currentIndex());
    // Refilled without its own change notice: the selection is taken up once, below.
    {
        const QSignalBlocker blocker(cbDevice);
        cbDevice->clear();
        // The row in the combo box doubles as the index into this tab's settings, so entries must
        // not be sorted, skipped or added here without changing Selected().
        for (const TWASAPIDeviceSettings& settings : m_settings[static_cast<size_t>(m_currentTab)])
            cbDevice->addItem(ToQString(settings.Device->GetName()));
        if (cbDevice->count() > 0) cbDevice->setCurrentIndex(0);
    }
    cbDeviceChange();
}

void TBassWAPIConfigPageForm::cbDeviceChange() {
    // Taken up before any control is filled: the texts set below fire the change handlers, which
    // write to whatever Selected() returns at that moment.
    m_selected = cbDevice->currentIndex();
    const bool selected = Selected() != nullptr;
    for (QWidget* control : std::initializer_list<QWidget*>{btnDeviceInfo, rbModeShared, rbModeExclusive, edSampleRate,
                                                            edChannels, udChannels, edBufferSize, udBufferSize,
                                                            edUpdatePeriod, udUpdatePeriod})
        control->setEnabled(selected);
    if (TWASAPIDeviceSettings* settings = Selected()) {
        (settings->Exclusive ? rbModeExclusive : rbModeShared)->setChecked(true);
        // Both numbers are read before the first setValue, because from there on the signals write
        // into the same settings. setValue also limits them: a buffer of 12000 is shown as 10000,
        // the top of the control's range.
        const int32_t buffer = settings->BufferSize, period = settings->UpdatePeriod;
        udBufferSize->setValue(buffer);
        // setValue sends no signal when the position stays the same. For a buffer of 0 on a fresh
        // page the control is already at 0, and without this line the edit would stay empty.
        edBufferSize->setText(QString::number(udBufferSize->value()));
        udUpdatePeriod->setValue(period);
        edUpdatePeriod->setText(QString::number(udUpdatePeriod->value()));
    }
    // Called directly since setChecked does not send clicked. It fills rate and channels and, in
    // shared mode, disables again the three controls that the loop above enabled.
    rbModeSharedClick();
}

void TBassWAPIConfigPageForm::rbModeSharedClick() {
    // Rate and channel count can be edited only in exclusive mode. Without a selected device they
    // are disabled whatever the buttons show.
    const bool exclusive = Selected() != nullptr && rbModeExclusive->isChecked();
    edSampleRate->setEnabled(exclusive);
    edChannels->setEnabled(exclusive);
    udChannels->setEnabled(exclusive);
    TWASAPIDeviceSettings* settings = Selected();
    if (!settings) return;
    // Switching to shared gives up the exclusive format in the copy. With 96000 in the edit and a
    // mix rate of 48000, the new text makes edSampleRateChange store 48000, and a click back to
    // exclusive then shows 48000.
    if (rbModeShared->isChecked()) {
        settings->Exclusive = false;
        // The change handlers store what the edits show: the mix format becomes the edited one.
        edSampleRate->setText(QString::number(settings->Device->GetMixFrequency()));
        edChannels->setText(QString::number(settings->Device->GetMixChannels()));
    } else {
        settings->Exclusive = true;
        // Read before the texts are set, as their handlers write to these same fields. udChannels
        // needs no line of its own: edChannelsChange moves it when the text changes.
        const int32_t rate = settings->SampleRate, channels = settings->Channels;
        edSampleRate->setText(QString::number(rate));
        edChannels->setText(QString::number(channels));
    }
}

int32_t TBassWAPIConfigPageForm::TakeUpDown(QLineEdit* iEdit, QSpinBox* iUpDown) {
    int32_t value = 0;
    if (TryStrToInt(FromQString(iEdit->text()), value)) {
        // Without the blocker the control's signal would rewrite the edit while the user is still
        // typing in it.
        const QSignalBlocker blocker(iUpDown);
        iUpDown->setValue(value);
    }
    // The position and not the parsed number is returned, so the result lies within the control's
    // range. Typing 40 channels gives 32, while the edit goes on showing 40.
    return iUpDown->value();
}

void TBassWAPIConfigPageForm::edSampleRateChange() {
    TWASAPIDeviceSettings* settings = Selected();
    if (!settings) return;
    int32_t value = 0;
    // There is no up-down control here and so no range: the number is stored as typed, at each
    // change of the text. Typing 44100 passes through 4, 44, 441 and 4410.
    if (TryStrToInt(FromQString(edSampleRate->text()), value)) settings->SampleRate = value;
}

void TBassWAPIConfigPageForm::edChannelsChange() {
    if (TWASAPIDeviceSettings* settings = Selected()) {
        int32_t value = 0;
        // Text that is no number leaves the stored value.
        if (TryStrToInt(FromQString(edChannels->text()), value)) settings->Channels = TakeUpDown(edChannels, udChannels);
    }
}

void TBassWAPIConfigPageForm::edBufferSizeChange() {
    if (TWASAPIDeviceSettings* settings = Selected()) {
        int32_t value = 0;
        // Parsed here first because TakeUpDown answers with the control's position for text that
        // is no number, and that must not replace the stored value.
        if (TryStrToInt(FromQString(edBufferSize->text()), value))
            settings->BufferSize = TakeUpDown(edBufferSize, udBufferSize);
    }
}

void TBassWAPIConfigPageForm::edUpdatePeriodChange() {
    if (TWASAPIDeviceSettings* settings = Selected()) {
        int32_t value = 0;
        if (TryStrToInt(FromQString(edUpdatePeriod->text()), value))
            settings->UpdatePeriod = TakeUpDown(edUpdatePeriod, udUpdatePeriod);
    }
}

void TBassWAPIConfigPageForm::ApplyConfig() {
    TBaseConfigPageForm::ApplyConfig();
    for (const TWASAPIDeviceSettingsArray& tab : m_settings)
        for (const TWASAPIDeviceSettings& settings : tab) {
            // Endpoints that were never selected are written too; they get the values FormCreate
            // read from them.
            settings.Device->SetExclusive(settings.Exclusive);
            settings.Device->SetSampleRate(settings.SampleRate);
            settings.Device->SetChannels(settings.Channels);
            settings.Device->SetBufferSize(settings.BufferSize);
            settings.Device->SetUpdatePeriod(settings.UpdatePeriod);
        }
}

void TBassWAPIConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    for (const TWASAPIDeviceSettingsArray& tab : m_settings)
        for (const TWASAPIDeviceSettings& settings : tab) {
            const TRef<IBassWASAPIPhysicalDevice>& device = settings.Device;
            const std::string section = device->GetConfigSection();
            // The mode comes from the device, so a choice that has not been applied does not
            // decide which keys are written.
            if (device->GetExclusive()) {
                config->WriteString(kAudioConfigCategory, section, "Mode", "exclusive");
                config->WriteInteger(kAudioConfigCategory, section, "SampleRate", device->GetSampleRate());
                config->WriteInteger(kAudioConfigCategory, section, "Channels", device->GetChannels());
            } else {
                config->WriteString(kAudioConfigCategory, section, "Mode", "shared");
                // Removes the format left by an earlier exclusive setting. An endpoint saved as
                // exclusive at 96000 and later as shared keeps no SampleRate entry.
                config->DeleteKey(kAudioConfigCategory, section, "SampleRate");
                config->DeleteKey(kAudioConfigCategory, section, "Channels");
            }
            // Buffer and period apply in both modes, so they are written outside the branch.
            config->WriteInteger(kAudioConfigCategory, section, "BufferSize", device->GetBufferSize());
            config->WriteInteger(kAudioConfigCategory, section, "UpdatePeriod", device->GetUpdatePeriod());
        }
}

} // namespace kestrova
