/*
 * Fills the two registries that start-up needs from the core library: the interface registry and
 * the catalogue of modules. RegisterCoreInterfaces takes no argument and calls static functions of
 * TInterfaceRegistry, while RegisterCoreModules writes to the catalogue its caller passes in. Each
 * registration names its type as a template argument, so the headers included here must declare
 * that type. The two functions do not call each other, and each keeps its own list.
 */
#include "core/core_registration.h"

#include "core/base_message.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/client_list.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/module.h"
#include "core/contracts/remote_controller.h"
#include "core/core_module.h"
#include "core/feature_modules.h"
#include "core/layout_skin_module.h"
#include "core/module_catalogue.h"
#include "core/observe_adapter.h"
#include "core/playout_module.h"
#include "core/contracts/action.h"
#include "core/contracts/playback_control.h"
#include "core/contracts/rest_plugin.h"
#include "core/contracts/audio_effect.h"
#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/auto_cue_module.h"
#include "core/contracts/database.h"
#include "core/contracts/event_list.h"
#include "core/contracts/events_module.h"
#include "core/contracts/mixdown_module.h"
#include "core/contracts/graphical_cueing_module.h"
#include "core/contracts/layout_skin_module.h"
#include "core/contracts/multi_instance_module.h"
#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/dummy_progress_indicator.h"
#include "core/factory_object_list.h"
#include "core/persistent_list.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/log_entry.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/scripting_module.h"
#include "core/factory_class_adapter.h"
#include "core/mutex.h"
#include "core/contracts/persistent_storage.h"
#include "core/inline_data.h"
#include "core/observable.h"
#include "core/strings_adapter.h"

namespace kestrova {

// An interface that must be found by GUID needs a line of its own here, even when it extends one
// that is already listed. The lines stand roughly in groups by subject: lists, playlist items,
// actions, databases, devices, modules and stored values.
void RegisterCoreInterfaces() {
    TInterfaceRegistry::Register<IMutex>();
    TInterfaceRegistry::Register<IBaseMessage>();
    TInterfaceRegistry::Register<IMessageDispatcher>();
    TInterfaceRegistry::Register<IObservable>();
    TInterfaceRegistry::Register<IUpdateObject>();
    TInterfaceRegistry::Register<IDebugObject>();
    TInterfaceRegistry::Register<IFactoryClass>();
    TInterfaceRegistry::Register<IFactory>();
    TInterfaceRegistry::Register<IBaseList>();
    TInterfaceRegistry::Register<IObservableList>();
    TInterfaceRegistry::Register<IFactoryObjectList>();
    TInterfaceRegistry::Register<IProgressIndicator>();
    TInterfaceRegistry::Register<IPersistentList>();
    TInterfaceRegistry::Register<IPersistentListItem>();
    TInterfaceRegistry::Register<IPersistentListItemMetadata>();
    TInterfaceRegistry::Register<IConfigObject>();
    TInterfaceRegistry::Register<IConfigObjectList>();
    // The GUID of IPlaylistItem is also the key under which TCoreModule files the item kinds the
    // factory can build. The lines below it enter the more specific item interfaces, each
    // separately.
    TInterfaceRegistry::Register<IPlaylistItem>();
    TInterfaceRegistry::Register<IFilePlaylistItem>();
    TInterfaceRegistry::Register<IBreakPlaylistItem>();
    TInterfaceRegistry::Register<ICommandPlaylistItem>();
    TInterfaceRegistry::Register<IContainerPlaylistItem>();
    TInterfaceRegistry::Register<IRegionContainerPlaylistItem>();
    TInterfaceRegistry::Register<IDummyPlaylistItem>();
    TInterfaceRegistry::Register<ISilencePlaylistItem>();
    TInterfaceRegistry::Register<IInfiniteSilencePlaylistItem>();
    TInterfaceRegistry::Register<IURLPlaylistItem>();
    TInterfaceRegistry::Register<IStreamPlaylistItem>();
    TInterfaceRegistry::Register<IPlaylist>();
    TInterfaceRegistry::Register<IMultiPlaylist>();
    TInterfaceRegistry::Register<IAutoCueEngine>();
    TInterfaceRegistry::Register<IAutoCueModule>();
    TInterfaceRegistry::Register<IAudioEffect>();
    TInterfaceRegistry::Register<INormalizeEffect>();
    TInterfaceRegistry::Register<ICompressorEffect>();
    // The GUID of IAction doubles as the key for the standard actions in TCoreModule's class
    // table.
    TInterfaceRegistry::Register<IAction>();
    TInterfaceRegistry::Register<IEmergencyAction>();
    TInterfaceRegistry::Register<IActionList>();
    TInterfaceRegistry::Register<IEventList>();
    TInterfaceRegistry::Register<IEventListItem>();
    // TDatabaseList names this interface's GUID as the class of its items and casts each entry to
    // it before use.
    TInterfaceRegistry::Register<IDatabase>();
    TInterfaceRegistry::Register<IDBConnection>();
    TInterfaceRegistry::Register<IDatabaseList>();
    TInterfaceRegistry::Register<IInstanceData>();
    TInterfaceRegistry::Register<IConfiguration>();
    // The list's Load and Save forms work with IPersistentStorage and IPersistentObject, which are
    // entered further down.
    TInterfaceRegistry::Register<IStrings>();
    TInterfaceRegistry::Register<ILogger>();
    TInterfaceRegistry::Register<ILogEntry>();
    TInterfaceRegistry::Register<ILogEntryList>();
    TInterfaceRegistry::Register<ILogInterface>();
    TInterfaceRegistry::Register<ILogInterfaceList>();
    TInterfaceRegistry::Register<IRunnable>();
    TInterfaceRegistry::Register<IEngine>();
    TInterfaceRegistry::Register<IPlaybackControl>();
    TInterfaceRegistry::Register<IEngineInfo>();
    TInterfaceRegistry::Register<IEngineDesktopPlugin>();
    TInterfaceRegistry::Register<IActivePlaylist>();
    TInterfaceRegistry::Register<IRESTPlugin>();
    TInterfaceRegistry::Register<IModule>();
    TInterfaceRegistry::Register<IModuleList>();
    TInterfaceRegistry::Register<IScriptPlugin>();
    TInterfaceRegistry::Register<IClientList>();
    TInterfaceRegistry::Register<IObserveAdapter>();
    TInterfaceRegistry::Register<IRemote>();
    TInterfaceRegistry::Register<IRemoteController>();
    TInterfaceRegistry::Register<IAudioDevice>();
    TInterfaceRegistry::Register<IPlaybackDevice>();
    TInterfaceRegistry::Register<IRecordDevice>();
    TInterfaceRegistry::Register<INoAudioDevice>();
    TInterfaceRegistry::Register<IAudioDeviceList>();
    TInterfaceRegistry::Register<IPlaybackDeviceList>();
    TInterfaceRegistry::Register<IRecordDeviceList>();
    TInterfaceRegistry::Register<IAudioDeviceConfig>();
    TInterfaceRegistry::Register<IMainWindowClass>();
    // Interfaces of feature modules start here. Entering one does not add a module: the modules
    // themselves reach the catalogue through RegisterCoreModules or a similar call.
    TInterfaceRegistry::Register<IScriptingModule>();
    TInterfaceRegistry::Register<IEventsModule>();
    TInterfaceRegistry::Register<IMixdownModule>();
    TInterfaceRegistry::Register<IMixEditorModule>();
    TInterfaceRegistry::Register<IGraphicalCueingModule>();
    TInterfaceRegistry::Register<IPeakAnalyzer>();
    TInterfaceRegistry::Register<IMultiInstanceModule>();
    TInterfaceRegistry::Register<ILayoutSkinModule>();
    // The interfaces for stored values start here. The general IPersistentStorage and the specific
    // forms are entered separately because callers tell the forms apart: IStrings, for one, can be
    // loaded from an array of whole lines or from an object of name/value members.
    TInterfaceRegistry::Register<IPersistent>();
    TInterfaceRegistry::Register<IPersistentStorage>();
    TInterfaceRegistry::Register<IPersistentNull>();
    TInterfaceRegistry::Register<IPersistentNumber>();
    TInterfaceRegistry::Register<IPersistentInteger>();
    TInterfaceRegistry::Register<IPersistentString>();
    TInterfaceRegistry::Register<IPersistentBoolean>();
    TInterfaceRegistry::Register<IPersistentDateTime>();
    TInterfaceRegistry::Register<IPersistentArray>();
    TInterfaceRegistry::Register<IPersistentObject>();
    TInterfaceRegistry::Register<IInlineData>();
    // IWritableStream extends IStream under a GUID of its own. Code that just reads can ask for
    // IStream, and CopyFrom takes no more than that, so its source need not be writable.
    TInterfaceRegistry::Register<IStream>();
    TInterfaceRegistry::Register<IWritableStream>();
    TInterfaceRegistry::Register<IFileManager>();
    // The manager hands out IComPort as a plain pointer to an object it owns, so a port obtained
    // from it must not be used after the manager has ended.
    TInterfaceRegistry::Register<ISerialPortManager>();
    TInterfaceRegistry::Register<IComPort>();
    // Unlike the lines above, this enters no interface but installs the strings adapter. Whoever
    // calls RegisterCoreInterfaces therefore gets both, and IStrings is already registered when
    // this step runs.
    InstallStringsAdapterAsTempData();
}

// Adds to the caller's catalogue without clearing or checking it first, so a second call on the
// same catalogue would issue each Add again.
void RegisterCoreModules(TModuleCatalogue& catalogue) {
    // The catalogue receives the modules in the order of these calls, beginning with the one that
    // carries the table of item kinds, filters and actions. Keep that in mind when placing a new
    // module.
    catalogue.Add<TCoreModule>();
    catalogue.Add<TPlayoutModule>();
    catalogue.Add<TLayoutSkinModule>();
    catalogue.Add<TEventsModule>();
    catalogue.Add<TMixEditorModule>();
    catalogue.Add<TMultiInstanceModule>();
}

} // namespace kestrova
