#pragma once
// The contracts of the streaming encoder's connections: one connection takes the encoder's mix,
// reduces it to the stereo signal of its regions and hands it to an encoding target; the list
// keeps the configured connections of the one encoder and switches them together.

#include "audio/bass_dsp_plugin_list.h"
#include "core/config_object.h"
#include "core/contracts/config_object_list.h"
#include "core/contracts/playlist_item.h"
#include "core/enum_names.h"
#include "core/enum_table.h"
#include "sound/sound.h"

#include <string>

namespace kestrova {

#define KESTROVA_ENCODER_CONNECTION_STATES(X)                                                      \
    X(ecs, Connected, N_("Connected"))                                                             \
    X(ecs, Connecting, N_("Connecting"))                                                           \
    X(ecs, Disconnected, N_("Disconnected"))                                                       \
    X(ecs, Error, N_("Error"))
KESTROVA_ENUM(TEncoderConnectionState, KESTROVA_ENCODER_CONNECTION_STATES);

class IEncoderConnection : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{FA54A2F5-EB50-43D1-ABCE-91782E7DD920}");
    virtual sound::HSTREAM GetEncoderStream() = 0;
    virtual void SetEncoderStream(sound::HSTREAM iValue) = 0;
    virtual std::string GetCustomCaption() = 0;
    virtual void SetCustomCaption(const std::string& iValue) = 0;
    virtual TRegions GetRegions() = 0;
    virtual void SetRegions(const TRegions& iValue) = 0;
    virtual TRef<IBassDSPPluginList> GetDSPPlugins() = 0;
    virtual TEncoderConnectionState GetState() = 0;
    virtual int32_t GetListeners() = 0;
    virtual void SetStreamTitle(const std::string& iTitle, bool iImmediately) = 0;
    virtual void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) = 0;
};

class IEncoderConnectionList : public virtual IConfigObjectList {
public:
    KESTROVA_INTERFACE("{61DA99D4-48CF-4F25-BF6A-8E632F637FD7}");
    virtual TRef<IEncoderConnection> GetItem(int32_t iIndex) = 0;
    virtual sound::HSTREAM GetEncoderStream() = 0;
    virtual void SetEncoderStream(sound::HSTREAM iValue) = 0;
    virtual void SetStreamTitle(const std::string& iTitle, bool iImmediately) = 0;
    virtual void ItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) = 0;
};

} // namespace kestrova
