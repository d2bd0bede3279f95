/*
 * Turns the player's command callback into a record and, unless CarryOut is off, into direct calls
 * on the player itself. The constructor installs that callback, which ends in Perform;
 * RegisterAudioDevices builds its two playback nodes on the section that GetConfigSection answers.
 */
#include "test_player_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/format.h"

namespace kestrova::test {

KESTROVA_CLASS_IMPL(TTestPlayerControl)

TTestPlayerControl::TTestPlayerControl(const TInstanceRef& iInstance, int32_t iIndex)
    : TPlayerControl(iInstance, iIndex) {
    SetCommandID(Format("PLAYER 1-%d", iIndex + 1));
    // Recorded before it is carried out, so a command that Perform sets off in turn lands behind
    // its cause.
    OnCommand = [this](TPlayerControl&, TPlayerCommand iCommand) {
        Commands.push_back(iCommand);
        if (CarryOut) Perform(iCommand);
    };
}

std::string TTestPlayerControl::GetConfigSection() {
    return Format("TestPlayer%d", GetIndex());
}

void TTestPlayerControl::RegisterAudioDevices() {
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    if (!config) return;
    const std::string section = GetConfigSection();
    // The path counts from 1, the section from 0: index 0 registers TestPlayer0 under "Player 1".
    const std::string path = Format("Test players\\Player %d", GetIndex() + 1);
    config->AddNode(adtPlayback, section, "Default", path, IPlaybackDevice::IID, true);
    config->AddNode(adtPlayback, section + "_PFL", "Default", path + " PFL", IPlaybackDevice::IID,
                    true);
}

// A command without a case here has no effect beyond its record.
void TTestPlayerControl::Perform(TPlayerCommand iCommand) {
    switch (iCommand) {
    case pcStart: DoStart(); break;
    case pcPause: DoPause(); break;
    case pcStop: DoStop(); break;
    case pcFadeOut: DoFadeOut(); break;
    case pcReset: DoReset(); break;
    case pcPFLOn: SwitchPFL(true); break;
    case pcPFLOff: SwitchPFL(false); break;
    case pcClose: Unload(); break;
    default: break;
    }
}

} // namespace kestrova::test
