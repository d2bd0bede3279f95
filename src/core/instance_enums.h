#pragma once
// Enumerations of the application instance.

#include "core/enum_set.h"

#include <cstdint>

namespace kestrova {

enum TGlobalOption : uint8_t {
    goStartNextEffectiveEnd,
    goFadeOutEffectiveEnd,
    goFadeOutToCueOut,
    goOutroEOFWarning,
    goOnlyOneInstance,
    goStartOnAir,
    goNoLoggingOffAir,
    goSplashScreen,
    goRemotesForTagging,
    goDebugMode,
    goCompat3x,
    goFailsafeContainers,
};
using TGlobalOptions = EnumSet<TGlobalOption>;

enum TKestrovaFeature : uint8_t {
    kfExtraPFL,
    kfProperties,
    kfSaveToTag,
    kfSaveToKMD,
    kfSaveToDatabase,
    kfMixdown,
    kfAttributeEditing,
    kfDirectoryContextMenu,
    kfRuntimePlaylistOptions,
    kfRuntimePlayerOptions,
    kfSaveDefaultDesktop,
};
using TKestrovaFeatures = EnumSet<TKestrovaFeature>;

enum TRunMode : uint8_t { rmPlayout, rmConfig, rmTagging, rmDatabase };

enum TRepositoryItem : uint8_t { riHookOpener, riHookSweeper, riHookCloser };

} // namespace kestrova
