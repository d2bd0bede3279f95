/*
 * Makes the classes of the local and the network database module available through the factory.
 * Each module's Initialize runs the base step, registers its connection classes directly with a
 * priority, and then hands its constant table of categories and class names to
 * RegisterKnownClasses. The local module also adds a playback node to the audio device
 * configuration, if there is one. The connection interfaces are entered separately, by a free
 * function at the end.
 */
#include "db/db_modules.h"

#include "core/contracts/action.h"
#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/class_categories.h"
#include "core/contracts/factory.h"
#include "core/contracts/main_window_class.h"
#include "core/contracts/module.h"
#include "core/factory_class_adapter.h"
#include "core/translate.h"
#include "db/db_connection_lite.h"
#include "db/db_connection_pro.h"
#include "db/templates/db_template.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TDBLiteModule)
KESTROVA_CLASS_IMPL(TDBProModule)

namespace {

// These ids name factory categories in the tables below. They must stay equal to the ids under
// which other code asks for the same categories, or the rows registered with them are not found.
constexpr TGUID kDBModulesConfigForms = TGUID::Parse("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");
constexpr TGUID kDBModulesImporters = TGUID::Parse("{739C2C59-0585-44AA-A6D3-5F3CBDC37294}");
constexpr TGUID kDBModulesPlaylistImporters =
    TGUID::Parse("{73D6A4AB-30A4-4DA5-93BF-4179654252E0}");

// The row count is part of the type: a 14th row does not compile until the 13 is raised, while a
// count that is too high adds empty rows at the end. Class names are plain text here, so the
// compiler does not notice a misspelt one.
constexpr std::array<TClassRegistration, 13> kDBLiteRegistrations = {{
    {IAction::IID, "TDBGeneratePlaylistsAction"},
    {kDBTemplateItemCategory, "TRandomDBTemplateItem"},
    {kDBTemplateItemCategory, "TSpecificDBTemplateItem"},
    {IScriptPlugin::IID, "TDBLiteScriptPlugin"},
    {kDBModulesConfigForms, "TDBLiteConfigForm"},
    {kMainWindowClassCategory, "TDBMainWindowClass"},
    {kDBModulesImporters, "TCSVDBImporter"},
    {kDBExporterCategory, "TCSVDBExporter"},
    {kDBModulesConfigForms, "TDBGeneratePlaylistsActionConfigForm"},
    {kEditPlaylistItemPageCategory, "TDBEditPlaylistItemPageForm"},
    {kDBModulesConfigForms, "TRandomDBTemplateItemConfigForm"},
    {kDBModulesConfigForms, "TSpecificDBTemplateItemConfigForm"},
    {kDBModulesImporters, "TSAM4DBImporter"},
}};

// The configuration forms of both networked connections are listed here by name, but the
// connections themselves are registered in Initialize. The count of 17 has to follow the rows, as
// in the table above.
constexpr std::array<TClassRegistration, 17> kDBProRegistrations = {{
    {kPlaylistImporterCategory, "TMusicGenPlaylistImporter"},
    {kDBExporterCategory, "TMusicMasterDBExporter"},
    {kDBExporterCategory, "TRadugaAlbumDBExporter"},
    {kDBExporterCategory, "TShuffledRadugaAlbumDBExporter"},
    {kDBExporterCategory, "TRadugaRotationDBExporter"},
    {kDBExporterCategory, "TShuffledRadugaRotationDBExporter"},
    {kDBExporterCategory, "TMusicGenDBExporter"},
    {kDBTemplateItemCategory, "TSubPlaylistContainerDBTemplateItem"},
    {kDBTemplateItemCategory, "TNextFromSubPlaylistDBTemplateItem"},
    {kDBTemplateItemCategory, "TAllFromSubPlaylistDBTemplateItem"},
    {kDBModulesPlaylistImporters, "TCSVDBPlaylistImporter"},
    {kDBModulesPlaylistImporters, "TUkimediaDBPlaylistImporter"},
    {kDBModulesPlaylistImporters, "TMusicMasterDBPlaylistImporter"},
    {kDBModulesConfigForms, "TDBProPGConfigForm"},
    {kDBModulesConfigForms, "TDBProMSSQLConfigForm"},
    {kDBModulesConfigForms, "TBaseSubPlaylistDBTemplateItemConfigForm"},
    {kDBModulesConfigForms, "TSubPlaylistContainerDBTemplateItemConfigForm"},
}};

// Takes the class as a template argument, so unlike a table row it is checked by the compiler and
// needs no look-up by name. All connection kinds share the IDatabase category, where the priority
// ranks them.
template <class T> void RegisterDBConnectionKind(IFactory& iFactory, int32_t iPriority) {
    iFactory.RegisterClass(IDatabase::IID, GetFactoryClass(T::Class()), iPriority);
}

} // namespace

// ---- TDBLiteModule

std::string TDBLiteModule::GetDescription() {
    return _("KestrovaDB (local mode)");
}

std::span<const TClassRegistration> TDBLiteModule::Registrations() {
    // The span points into a constant with static lifetime, so it stays valid after the return.
    return kDBLiteRegistrations;
}

void TDBLiteModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *Instance()->GetFactory();
    // The connection is registered before the table rows, with priority 99, one below the
    // networked kinds.
    RegisterDBConnectionKind<TDBConnectionLite>(factory, kDBLiteConnectionPriority);
    RegisterKnownClasses(factory, ClassTable());
    // The pre-listen output of the database window.
    if (TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig())
        config->AddNode(adtPlayback, "KestrovaDB", "PFL", _("PFL") + "\\" + _("KestrovaDB Window"),
                        IPlaybackDevice::IID, true);
}

// ---- TDBProModule

std::string TDBProModule::GetDescription() {
    return _("KestrovaDB (network mode)");
}

std::span<const TClassRegistration> TDBProModule::Registrations() {
    return kDBProRegistrations;
}

void TDBProModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *Instance()->GetFactory();
    // Both networked kinds use priority 100, so the number ranks them ahead of the local
    // connection's 99 but not against each other.
    RegisterDBConnectionKind<TDBConnectionProPG>(factory, kDBProConnectionPriority);
    RegisterDBConnectionKind<TDBConnectionProMSSQL>(factory, kDBProConnectionPriority);
    RegisterKnownClasses(factory, ClassTable());
}

// Enters interfaces only; the connection classes reach the factory through the two Initialize
// methods. The shared base interfaces have their own lines beside those of the concrete kinds, and
// a new connection interface needs one too.
void RegisterDBConnectionClasses() {
    TInterfaceRegistry::Register<ILocalDBConnection>();
    TInterfaceRegistry::Register<IDBConnectionLite>();
    TInterfaceRegistry::Register<IDBConnectionPro>();
    TInterfaceRegistry::Register<IDBConnectionProPG>();
    TInterfaceRegistry::Register<IDBConnectionProMSSQL>();
}

} // namespace kestrova
