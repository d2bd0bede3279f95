/*
 * Sets up one player of a playlist from its two indexes and the playlist's lock. The constructor
 * stores type and indexes, then AfterConstruction runs the base set-up, takes over the lock and
 * reads the settings. GetConfigSection builds the string that names both the settings section and
 * the playback device node, so a change to its format moves both.
 */
#include "playout/ordinary_player_control.h"

#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/enum_config.h"
#include "core/format.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TOrdinaryPlayerControl)

TOrdinaryPlayerControl::TOrdinaryPlayerControl(const TInstanceRef& iInstance, int32_t iPlaylistIndex,
                                               int32_t iPlayerIndex, TRef<IMutex> iSharedLock)
    : TPlayerControl(iInstance, iPlayerIndex), m_sharedLock(std::move(iSharedLock)) {
    // Both before the base set-up: the device nodes it adds are named after them.
    SetPlayerType(ptOrdinaryPlayer);
    SetPlaylistIndex(iPlaylistIndex);
}

void TOrdinaryPlayerControl::AfterConstruction() {
    TPlayerControl::AfterConstruction();
    // A null lock is skipped, which leaves the locking of the base class as it was.
    if (m_sharedLock) SetSharedLock(m_sharedLock);
    SetRuntimeOptions(AllEnumValues<TPlayerControlOption>());
    // Playlist index 0 and player index 1 give "PLAYER 1-2", while GetConfigSection gives
    // "Player0_1" for the same player.
    SetCommandID(Format("PLAYER %d-%d", GetPlaylistIndex() + 1, GetIndex() + 1));
    ReadSettings();
}

std::string TOrdinaryPlayerControl::DefaultCaption(int32_t iPlayerIndex) {
    // Index 25 gives "Z" and 26 gives "26"; a negative index also comes out as a number.
    if (iPlayerIndex >= 0 && iPlayerIndex < 26) return std::string(1, char('A' + iPlayerIndex));
    return std::to_string(iPlayerIndex);
}

void TOrdinaryPlayerControl::ReadSettings() {
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Without a configuration nothing is set here, not even the default caption.
    if (!config) return;
    const std::string section = GetConfigSection();
    SetEOFWarning(config->ReadInteger(ccMain, section, "EOFWarning", 0));
    SetCaption(config->ReadString(ccMain, section, "Name", DefaultCaption(GetIndex())));
    SetColor(config->ReadInteger(ccMain, section, "Color", kInitialColor));
    SetOptions(ReadPlayerControlOptions(*config, ccMain, section, kInitialOptions));
    SetAutoLoadItemTypes(ReadPlaylistItemTypes(*config, ccMain, section, "AutoLoadItemTypes",
                                               AllEnumValues<TPlaylistItemType>()));
}

void TOrdinaryPlayerControl::SetAutoLoadItemTypes(TPlaylistItemTypes iValue) {
    TUpdateBracket bracket(this);
    // An equal value adds no flag, so it does not count as a change.
    if (iValue == m_autoLoadItemTypes) return;
    m_autoLoadItemTypes = iValue;
    AddFlags(kAutoLoadTypesChanged);
}

std::string TOrdinaryPlayerControl::GetConfigSection() {
    return Format("Player%d_%d", GetPlaylistIndex(), GetIndex());
}

void TOrdinaryPlayerControl::RegisterAudioDevices() {
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    if (!config) return;
    const std::string id = GetConfigSection();
    const std::string prefix = Format(_("Playlist %d"), GetPlaylistIndex() + 1) + "\\" +
                               Format(_("Player %d"), GetIndex() + 1) + "\\";
    config->AddNode(adtPlayback, id, "Default", prefix + _("Playback"), IPlaybackDevice::IID, true);
    // Refers to the playback node by its id, where that node itself refers to "Default"; hence it
    // is added second.
    config->AddNode(adtPlayback, id + "_PFL", id, prefix + _("PFL"), IPlaybackDevice::IID, true);
}

} // namespace kestrova
