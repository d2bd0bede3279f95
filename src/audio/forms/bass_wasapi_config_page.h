#pragma once
// The ALSA endpoints' configuration page ("Audio Settings" \ "ALSA"): outputs on the first tab,
// inputs on the second; per endpoint the mode (shared at the endpoint's mix format, or exclusive
// at a rate and channel count of its own), the buffer and the update period. The edits work on a
// copy of each endpoint's settings; ApplyConfig hands them to the devices, SaveConfig stores what
// the devices hold. Mode and format take effect at the next start of the program.

#include "audio/bass_wasapi_physical_device.h"
#include "gui/config/base_config_page_form.h"

#include <array>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabBar;

namespace kestrova {

struct TWASAPIDeviceSettings {
    bool Exclusive = false;
    int32_t SampleRate = 0;
    int32_t Channels = 0;
    int32_t BufferSize = 0;
    int32_t UpdatePeriod = 0;
    TRef<IBassWASAPIPhysicalDevice> Device;
};
using TWASAPIDeviceSettingsArray = std::vector<TWASAPIDeviceSettings>;

class TBassWAPIConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TBassWAPIConfigPageForm)
public:
    TBassWAPIConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    // Raises when the ALSA module is not loaded.
    void FormCreate() override;
    void ApplyConfig() override;
    void SaveConfig() override;

    void tcMainChange();
    void cbDeviceChange();
    void rbModeSharedClick();
    void edSampleRateChange();
    void edChannelsChange();
    void edBufferSizeChange();
    void edUpdatePeriodChange();

    // The edited settings of a tab (0 outputs, 1 inputs).
    const TWASAPIDeviceSettingsArray& Settings(int32_t iTab) const { return m_settings[static_cast<size_t>(iTab)]; }

    QTabBar* tcMain = nullptr;
    QComboBox* cbDevice = nullptr;
    QPushButton* btnDeviceInfo = nullptr;
    QRadioButton* rbModeShared = nullptr;
    QRadioButton* rbModeExclusive = nullptr;
    QLineEdit* edSampleRate = nullptr;
    QLineEdit* edChannels = nullptr;
    QSpinBox* udChannels = nullptr;
    QLineEdit* edBufferSize = nullptr;
    QSpinBox* udBufferSize = nullptr;
    QLineEdit* edUpdatePeriod = nullptr;
    QSpinBox* udUpdatePeriod = nullptr;

private:
    TWASAPIDeviceSettings* Selected();
    // An edit with an up-down control: the text as a number (the control's position when it is
    // none) becomes the position, which is returned.
    static int32_t TakeUpDown(QLineEdit* iEdit, QSpinBox* iUpDown);

    std::array<TWASAPIDeviceSettingsArray, 2> m_settings;
    int32_t m_currentTab = 0;
    int32_t m_selected = -1;
};

} // namespace kestrova
