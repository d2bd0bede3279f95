#pragma once
// The JACK channel groups' configuration page ("Audio Settings" \ "JACK"): per driver the sample
// rate, the buffer length and the options. The edits work on a copy of each driver's settings;
// ApplyConfig hands them to the devices, SaveConfig stores what the devices hold. On JACK the
// server decides rate and period; the values stay stored and shown. The device info and the
// control panel ("qjackctl") each open the driver for the moment they need it.

#include "audio/bass_asio_physical_device.h"
#include "gui/config/base_config_page_form.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kestrova {

struct TASIODeviceSettings {
    int32_t Samplerate = 0;
    int32_t BufferSize = 0;
    TBassASIODeviceOptions Options;
    TRef<IBassASIOPhysicalDevice> Device;
};

class TBassASIOConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TBassASIOConfigPageForm)
public:
    TBassASIOConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    // Raises when the JACK module is not loaded.
    void FormCreate() override;
    void ApplyConfig() override;
    void SaveConfig() override;

    void cbDeviceChange();
    void clbDeviceOptionsClickCheck();
    void edDeviceSampleRateChange();
    void edDeviceBufferSizeChange();
    void btnDeviceInfoClick();
    void btnControlPanelClick();

    const std::vector<TASIODeviceSettings>& Settings() const { return m_settings; }

    QComboBox* cbDevice = nullptr;
    QPushButton* btnDeviceInfo = nullptr;
    QPushButton* btnControlPanel = nullptr;
    QLineEdit* edDeviceSampleRate = nullptr;
    QLineEdit* edDeviceBufferSize = nullptr;
    QSpinBox* udDeviceBufferSize = nullptr;
    QListWidget* clbDeviceOptions = nullptr;
    QLabel* lblVersion = nullptr;

private:
    TASIODeviceSettings* Selected();

    std::vector<TASIODeviceSettings> m_settings;
    int32_t m_selected = -1;
    bool m_showing = false; // the controls are being filled from the settings
};

} // namespace kestrova
