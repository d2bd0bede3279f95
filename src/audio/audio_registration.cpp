/*
 * Connects the audio classes to the rest of the program at start-up, so that other code can create
 * sources and find classes without including their headers. One function fills a set of creation
 * hooks, hands it over, and then registers classes and interfaces in two separate tables. The
 * other puts the audio modules into a catalogue owned by the caller. No source or device is
 * created while the registration runs; the hooks do their work when they are called later.
 */
#include "audio/audio_registration.h"

#include "audio/auto_cue/auto_cue_module.h"
#include "audio/bass_asio_module.h"
#include "audio/bass_asio_playback_device.h"
#include "audio/bass_audio_module.h"
#include "audio/bass_audio_script_plugin.h"
#include "audio/bass_peak_analyzer.h"
#include "audio/effects/compressor_effect.h"
#include "audio/graphical_cueing_module.h"
#include "audio/encoder/bass_file_encoder.h"
#include "audio/encoder/bass_file_encoder_settings.h"
#include "audio/effects/normalize_effect.h"
#include "audio/bass_vst_module.h"
#include "audio/bass_wasapi_module.h"
#include "audio/bass_wasapi_playback_device.h"
#include "audio/bass_vst_plugin.h"
#include "audio/infinite_silence_audio_source.h"
#include "audio/slave_audio_source.h"
#include "audio/streaming/bass_streaming_encoder.h"
#include "audio/streaming/bass_streaming_module_intf.h"
#include "audio/streaming/aircheck_encoder_connection.h"
#include "audio/streaming/encoder_rest_plugin.h"
#include "audio/streaming/internal_server_encoder_connection.h"
#include "audio/streaming/shoutcast_encoder_connection.h"
#include "core/known_classes.h"
#include "core/module_catalogue.h"
#include "playlist/audio_source_hooks.h"

namespace kestrova {

void RegisterAudioLibrary() {
    // A local set that is filled completely before it is handed over, so no half-filled set is
    // ever installed.
    TAudioSourceHooks hooks;
    // The lambdas capture nothing and get the instance with each call, so they hold no object
    // alive and can serve more than one instance. Each turns the concrete reference it gets into
    // one to IAudioSource, the type the hook's caller works with.
    hooks.CreateSlaveForSource = [](const TInstanceRef& instance, const TRef<IAudioSource>& source,
                                    TTimeValue duration, const TRef<IPlaylistItem>& item) {
        return TRef<IAudioSource>(
            TSlaveAudioSource::CreateForSource(instance, source, duration, item).get());
    };
    // The variant for a list of sources; it differs from the one above only in the create function
    // it calls.
    hooks.CreateSlaveForSources = [](const TInstanceRef& instance, const TInterfaceList& sources,
                                     TTimeValue duration, const TRef<IPlaylistItem>& item) {
        return TRef<IAudioSource>(
            TSlaveAudioSource::CreateForSources(instance, sources, duration, item).get());
    };
    hooks.CreateInfiniteSilence = [](const TInstanceRef& instance, const TRef<IPlaylistItem>& item) {
        return TRef<IAudioSource>(TInfiniteSilenceAudioSource::Create(instance, item).get());
    };
    // The set is moved from here, so hooks must not be used below this line.
    InstallAudioSourceHooks(std::move(hooks));
    // A new class that has to be found through TKnownClasses needs its own line in this function;
    // including its header does not register it.
    TKnownClasses::Add<TBassAudioScriptPlugin>();
    TKnownClasses::Add<TBassPeakAnalyzer>();
    TKnownClasses::Add<TNormalizeEffect>();
    TKnownClasses::Add<TCompressorEffect>();
    TKnownClasses::Add<TBassVSTPlugin>();
    // Interfaces go to TInterfaceRegistry, apart from the classes. A new device interface needs a
    // line here even if its module is already in the catalogue.
    TInterfaceRegistry::Register<IBassWASAPIModule>();
    TInterfaceRegistry::Register<IBassWASAPIPhysicalDevice>();
    TInterfaceRegistry::Register<IBassWASAPIPhysicalPlaybackDevice>();
    TInterfaceRegistry::Register<IBassWASAPIPhysicalRecordDevice>();
    TInterfaceRegistry::Register<IBassWASAPIPlaybackDevice>();
    TInterfaceRegistry::Register<IBassASIOModule>();
    TInterfaceRegistry::Register<IBassASIOPhysicalDevice>();
    TInterfaceRegistry::Register<IBassASIOPlaybackDevice>();
    TInterfaceRegistry::Register<IBassStreamingModule>();
    TInterfaceRegistry::Register<IInternalServerEncoderConnection>();
    TInterfaceRegistry::Register<IAircheckEncoderConnection>();
    TKnownClasses::Add<TBassStreamingEncoder>();
    TKnownClasses::Add<TShoutcastEncoderConnection>();
    TKnownClasses::Add<TIcecastEncoderConnection>();
    TKnownClasses::Add<TInternalServerEncoderConnection>();
    TKnownClasses::Add<TAircheckEncoderConnection>();
    TKnownClasses::Add<TEncoderRESTPlugin>();
    TKnownClasses::Add<TBassFileEncoderSettings>();
    TKnownClasses::Add<TBassFileEncoder>();
}

// Adds types, not objects: the catalogue gets each module as a template argument, and nothing is
// constructed in this function itself. The WASAPI and ASIO modules are added on every platform, as
// no condition surrounds them.
void RegisterAudioModules(TModuleCatalogue& ioCatalogue) {
    ioCatalogue.Add<TBassAudioModule>();
    ioCatalogue.Add<TAutoCueModule>();
    ioCatalogue.Add<TBassVSTModule>();
    ioCatalogue.Add<TBassWASAPIModule>();
    ioCatalogue.Add<TBassASIOModule>();
    ioCatalogue.Add<TGraphicalCueingModule>();
}

} // namespace kestrova
