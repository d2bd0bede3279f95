#include "audio/forms/bass_asio_config_page.h"

#include "audio/bass_asio_module.h"
#include "core/contracts/configuration.h"
#include "core/contracts/module_list.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/number_text.h"
#include "core/translate.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "sound/bass_errors.h"
#include "sound/jack/asio.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestrova {

namespace {

constexpr const char* kAsioPageCategory = "bass";

// Opens the device for the action and lets it go again whatever happens.
class TAsioPageUse {
public:
    explicit TAsioPageUse(const TRef<IBassASIOPhysicalDevice>& iDevice) : m_device(iDevice) { m_device->AcquireDevice(); }
    ~TAsioPageUse() { m_device->ReleaseDevice(); }
    TAsioPageUse(const TAsioPageUse&) = delete;
    TAsioPageUse& operator=(const TAsioPageUse&) = delete;

private:
    TRef<IBassASIOPhysicalDevice> m_device;
};

} // namespace

TBassASIOConfigPageForm::TBassASIOConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(new QLabel(ToQString(_("Device:")), pnlMain));
    cbDevice = new QComboBox(pnlMain);
    cbDevice->setObjectName("cbDevice");
    deviceRow->addWidget(cbDevice, 1);
    btnDeviceInfo = new QPushButton(ToQString(_("Info")), pnlMain);
    btnDeviceInfo->setObjectName("btnDeviceInfo");
    deviceRow->addWidget(btnDeviceInfo);
    btnControlPanel = new QPushButton(ToQString(_("Control Panel")), pnlMain);
    btnControlPanel->setObjectName("btnControlPanel");
    deviceRow->addWidget(btnControlPanel);
    layout->addLayout(deviceRow);

    auto* grid = new QGridLayout;
    edDeviceSampleRate = new QLineEdit(pnlMain);
    edDeviceSampleRate->setObjectName("edDeviceSampleRate");
    edDeviceBufferSize = new QLineEdit(pnlMain);
    edDeviceBufferSize->setObjectName("edDeviceBufferSize");
    udDeviceBufferSize = new QSpinBox(pnlMain);
    udDeviceBufferSize->setObjectName("udDeviceBufferSize");
    udDeviceBufferSize->setRange(0, 65536);
    udDeviceBufferSize->setFixedWidth(udDeviceBufferSize->sizeHint().height());
    grid->addWidget(new QLabel(ToQString(_("Sample rate:")), pnlMain), 0, 0);
    grid->addWidget(edDeviceSampleRate, 0, 1);
    grid->addWidget(new QLabel(ToQString(_("Buffer length (samples):")), pnlMain), 1, 0);
    grid->addWidget(edDeviceBufferSize, 1, 1);
    grid->addWidget(udDeviceBufferSize, 1, 2);
    layout->addLayout(grid);
    clbDeviceOptions = new QListWidget(pnlMain);
    clbDeviceOptions->setObjectName("clbDeviceOptions");
    layout->addWidget(clbDeviceOptions, 1);
    lblVersion = new QLabel(pnlMain);
    lblVersion->setObjectName("lblVersion");
    layout->addWidget(lblVersion);

    QObject::connect(cbDevice, &QComboBox::currentIndexChanged, pnlMain, [this] { cbDeviceChange(); });
    QObject::connect(clbDeviceOptions, &QListWidget::itemChanged, pnlMain, [this] { clbDeviceOptionsClickCheck(); });
    QObject::connect(edDeviceSampleRate, &QLineEdit::textChanged, pnlMain, [this] { edDeviceSampleRateChange(); });
    QObject::connect(edDeviceBufferSize, &QLineEdit::textChanged, pnlMain, [this] { edDeviceBufferSizeChange(); });
    QObject::connect(udDeviceBufferSize, &QSpinBox::valueChanged, pnlMain, [this](int value) {
        if (edDeviceBufferSize->text() != QString::number(value)) edDeviceBufferSize->setText(QString::number(value));
    });
    QObject::connect(btnDeviceInfo, &QPushButton::clicked, pnlMain, [this] { btnDeviceInfoClick(); });
    QObject::connect(btnControlPanel, &QPushButton::clicked, pnlMain, [this] { btnControlPanelClick(); });
}

std::string TBassASIOConfigPageForm::GetPagePath() { return _("Audio Settings") + "\\" + _("JACK"); }

void TBassASIOConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    lblVersion->setText(ToQString(Format(_("JACK Version %s"), sound::ASIO_GetVersionString())));
    {
        const QSignalBlocker blocker(clbDeviceOptions);
        for (size_t i = 0; i < EnumCount<TBassASIODeviceOption>(); ++i) {
            auto* item = new QListWidgetItem(ToQString(EnumCaption(static_cast<TBassASIODeviceOption>(i))), clbDeviceOptions);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
    }
    TRef<IBassASIOModule> module;
    if (TRef<IModuleList> modules = Instance()->GetModules())
        for (int32_t i = 0, count = modules->GetCount(); i < count && !module; ++i)
            module = Supports<IBassASIOModule>(modules->GetItem(i));
    if (!module) throw EMessage(_("Module not found"));
    {
        const QSignalBlocker blocker(cbDevice);
        for (int32_t i = 0; i < module->GetDeviceCount(); ++i) {
            TASIODeviceSettings settings;
            settings.Device = module->GetDevice(i);
            settings.Samplerate = settings.Device->GetSamplerate();
            settings.BufferSize = settings.Device->GetBufferSize();
            settings.Options = settings.Device->GetOptions();
            m_settings.push_back(settings);
            cbDevice->addItem(ToQString(settings.Device->GetName()));
        }
        if (cbDevice->count() > 0) cbDevice->setCurrentIndex(0);
    }
    cbDeviceChange();
}

TASIODeviceSettings* TBassASIOConfigPageForm::Selected() {
    if (m_selected < 0 || static_cast<size_t>(m_selected) >= m_settings.size()) return nullptr;
    return &m_settings[static_cast<size_t>(m_selected)];
}

void TBassASIOConfigPageForm::cbDeviceChange() {
    m_selected = cbDevice->currentIndex();
    TASIODeviceSettings* settings = Selected();
    for (QWidget* control : std::initializer_list<QWidget*>{btnDeviceInfo, btnControlPanel, edDeviceSampleRate,
                                                            edDeviceBufferSize, udDeviceBufferSize, clbDeviceOptions})
        control->setEnabled(settings != nullptr);
    if (!settings) return;
    // Shown without handing the values back: they are the settings already.
    m_showing = true;
    const TASIODeviceSettings shown = *settings;
    edDeviceSampleRate->setText(QString::number(shown.Samplerate));
    udDeviceBufferSize->setValue(shown.BufferSize);
    edDeviceBufferSize->setText(QString::number(udDeviceBufferSize->value()));
    {
        const QSignalBlocker blocker(clbDeviceOptions);
        for (int i = 0; i < clbDeviceOptions->count(); ++i)
            clbDeviceOptions->item(i)->setCheckState(
                shown.Options.Contains(static_cast<TBassASIODeviceOption>(i)) ? Qt::Checked : Qt::Unchecked);
    }
    m_showing = false;
}

void TBassASIOConfigPageForm::clbDeviceOptionsClickCheck() {
    TASIODeviceSettings* settings = Selected();
    if (!settings || m_showing) return;
    TBassASIODeviceOptions options;
    for (int i = 0; i < clbDeviceOptions->count(); ++i)
        if (clbDeviceOptions->item(i)->checkState() == Qt::Checked) options.Include(static_cast<TBassASIODeviceOption>(i));
    settings->Options = options;
    ApplyConfig();
}

void TBassASIOConfigPageForm::edDeviceSampleRateChange() {
    TASIODeviceSettings* settings = Selected();
    if (!settings || m_showing) return;
    int32_t value = 0;
    if (!TryStrToInt(FromQString(edDeviceSampleRate->text()), value)) return;
    settings->Samplerate = value;
    ApplyConfig();
}

void TBassASIOConfigPageForm::edDeviceBufferSizeChange() {
    int32_t value = 0;
    if (TryStrToInt(FromQString(edDeviceBufferSize->text()), value)) {
        const QSignalBlocker blocker(udDeviceBufferSize);
        udDeviceBufferSize->setValue(value);
    }
    TASIODeviceSettings* settings = Selected();
    if (settings && !m_showing) settings->BufferSize = udDeviceBufferSize->value();
}

void TBassASIOConfigPageForm::btnDeviceInfoClick() {
    TASIODeviceSettings* settings = Selected();
    if (!settings) return;
    sound::TAsioInfo info;
    {
        TAsioPageUse use(settings->Device);
        CheckASIO("BASS_ASIO_SetDevice", sound::ASIO_SetDevice(static_cast<uint32_t>(settings->Device->GetIndex())));
        CheckASIO("BASS_ASIO_GetInfo", sound::ASIO_GetInfo(info));
    }
    const std::string text =
        Format(_("Device name: %s"), info.name) + "\n" + Format(_("Version: %d"), static_cast<int32_t>(info.version)) +
        "\n" + Format(_("Outputs: %d"), static_cast<int32_t>(info.outputs)) + "\n" +
        Format(_("Minimum buffer length: %d samples"), static_cast<int32_t>(info.bufmin)) + "\n" +
        Format(_("Maximum buffer length: %d samples"), static_cast<int32_t>(info.bufmax)) + "\n" +
        Format(_("Default buffer length: %d samples"), static_cast<int32_t>(info.bufpref));
    MessageDlgEx(text, mtInformation, "", {_("OK")}, 0, 0);
}

void TBassASIOConfigPageForm::btnControlPanelClick() {
    TASIODeviceSettings* settings = Selected();
    if (!settings) return;
    bool opened;
    int32_t error;
    {
        TAsioPageUse use(settings->Device);
        sound::ASIO_SetDevice(static_cast<uint32_t>(settings->Device->GetIndex()));
        opened = sound::ASIO_ControlPanel();
        error = sound::ASIO_ErrorGetCode();
    }
    if (!opened)
        MessageDlgEx(Format(_("Error opening control panel: %s"), BassErrorText(error)), mtError, "", {_("OK")}, 0, 0);
}

void TBassASIOConfigPageForm::ApplyConfig() {
    TBaseConfigPageForm::ApplyConfig();
    for (const TASIODeviceSettings& settings : m_settings) {
        settings.Device->SetSamplerate(settings.Samplerate);
        settings.Device->SetBufferSize(settings.BufferSize);
        settings.Device->SetOptions(settings.Options);
    }
}

void TBassASIOConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    if (!config) return;
    for (size_t i = 0; i < m_settings.size(); ++i) {
        const TRef<IBassASIOPhysicalDevice>& device = m_settings[i].Device;
        const std::string section = Format("ASIO Device %d", static_cast<int32_t>(i));
        config->WriteInteger(kAsioPageCategory, section, "Samplerate", device->GetSamplerate());
        config->WriteInteger(kAsioPageCategory, section, "BufferSize", device->GetBufferSize());
        const TBassASIODeviceOptions options = device->GetOptions();
        for (size_t o = 0; o < EnumCount<TBassASIODeviceOption>(); ++o) {
            const auto option = static_cast<TBassASIODeviceOption>(o);
            config->WriteOnOff(kAsioPageCategory, section, GetEnumNameWithoutPrefix(option), options.Contains(option));
        }
    }
}

} // namespace kestrova
