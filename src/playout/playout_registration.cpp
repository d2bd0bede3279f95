/*
 * Connects the playout library's classes to the core's registries. One fill function supplies the
 * list and event creators, both to a single factory handed in and to the defaults registered under
 * "playout". Library registration then enters the action interfaces and the concrete action
 * classes, and a separate call adds modules to a catalogue that the caller owns.
 */
#include "playout/playout_registration.h"

#include "core/contracts/action.h"
#include "core/factory.h"
#include "core/known_classes.h"
#include "core/module_catalogue.h"
#include "core/standard_creators.h"
#include "playout/action_list.h"
#include "playout/action_list_actions.h"
#include "playout/automation_actions.h"
#include "playout/database_actions.h"
#include "playout/event_list.h"
#include "playout/file_actions.h"
#include "playout/playlist_actions.h"
#include "playout/liquid_cartwall/liquid_cartwall_module.h"
#include "playout/string_actions.h"
#include "playout/url_actions.h"

namespace kestrova {

namespace {

void FillPlayoutCreators(TStandardCreators& creators) {
    // The temporary from New lives until the end of the return statement, so the object is still
    // held while the interface reference is made from its raw pointer.
    creators.CreateActionList = [](const TInstanceRef& instance) {
        return TRef<IActionList>(New<TActionList>(instance).get());
    };
    InstallEventListCreators(creators);
}

} // namespace

void RegisterPlayoutCreators(TFactory& iFactory) {
    // The same function that RegisterPlayoutLibrary passes on as a default, so a creator added to
    // FillPlayoutCreators reaches factories by both ways.
    iFactory.InstallCreators(FillPlayoutCreators);
}

void RegisterPlayoutLibrary() {
    AddDefaultCreators("playout", FillPlayoutCreators);
    // Interfaces are entered by type, among them IStreamAction and IURLAction, which several
    // action kinds share. The classes further down are the concrete kinds; shared bases such as
    // TBaseStringAction and TBaseStreamAction are not entered.
    TInterfaceRegistry::Register<IStringAction>();
    TInterfaceRegistry::Register<IComPortAction>();
    TInterfaceRegistry::Register<IExecuteCommandAction>();
    TInterfaceRegistry::Register<IFileAction>();
    TInterfaceRegistry::Register<IURLAction>();
    TInterfaceRegistry::Register<IStreamAction>();
    TInterfaceRegistry::Register<IActionListAction>();
    TInterfaceRegistry::Register<IDummyAction>();
    TInterfaceRegistry::Register<IDatabaseAction>();
    TInterfaceRegistry::Register<IDatabasePlaylistAction>();
    RegisterLiquidCartwallInterfaces();
    // The core module registers the action kinds from its table, by these names.
    TKnownClasses::Add<TComPortAction>();
    TKnownClasses::Add<TExecuteCommandAction>();
    TKnownClasses::Add<TActionListAction>();
    TKnownClasses::Add<TEmergencyActionListAction>();
    TKnownClasses::Add<TDummyAction>();
    TKnownClasses::Add<TPlayFileAction>();
    TKnownClasses::Add<TInsertFileAction>();
    TKnownClasses::Add<TPlayStreamAction>();
    TKnownClasses::Add<TInsertStreamAction>();
    TKnownClasses::Add<TLoadPlaylistAction>();
    TKnownClasses::Add<TLoadAndPlayPlaylistAction>();
    TKnownClasses::Add<TInsertPlaylistAction>();
    TKnownClasses::Add<TInsertAndPlayPlaylistAction>();
    TKnownClasses::Add<TAppendPlaylistAction>();
    TKnownClasses::Add<TAutomationOnAction>();
    TKnownClasses::Add<TAutomationOffAction>();
    TKnownClasses::Add<TAutomationPlayAction>();
    TKnownClasses::Add<TAutomationNextAction>();
    TKnownClasses::Add<TAutomationStopAction>();
    // The database kinds match the playlist kinds above one for one: load, load and play, insert,
    // insert and play, append.
    TKnownClasses::Add<TDatabaseLoadPlaylistAction>();
    TKnownClasses::Add<TDatabaseLoadAndPlayPlaylistAction>();
    TKnownClasses::Add<TDatabaseInsertPlaylistAction>();
    TKnownClasses::Add<TDatabaseInsertAndPlayPlaylistAction>();
    TKnownClasses::Add<TDatabaseAppendPlaylistAction>();
}

void RegisterPlayoutModules(TModuleCatalogue& ioCatalogue) {
    ioCatalogue.Add<TLiquidCartwallModule>();
}

} // namespace kestrova
