/*
 * Supplies a fixed table that pairs interface or category GUIDs with class names, so these classes
 * can be registered without including their own headers. Registrations hands out a view of the
 * table, and ClassTable in the header passes that view on to the base class TClassTableModule. One
 * class may stand under several GUIDs, and each row grants just the one role it names. The data is
 * constant and built at compile time, so it needs no set-up call and no lock.
 */
#include "core/core_module.h"

#include "core/contracts/action.h"
#include "core/contracts/class_categories.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item.h"
#include "core/translate.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCoreModule)

namespace {

// Keyed by the interface's own GUID. TFilePlaylistItem has a row under this key but none under the
// two addable categories, so a kItem row alone does not offer a kind for adding.
constexpr TGUID kItem = IPlaylistItem::IID;
// A category GUID: a kind that users may add needs a row here besides its kItem row, as
// TStreamPlaylistItem has.
constexpr TGUID kAddable = kAddablePlaylistItemCategory;
// Independent of kAddable, so a new kind must be entered in each list it belongs to.
constexpr TGUID kDBAddable = kDBAddablePlaylistItemCategory;
// Import and export are separate roles: the KVP format has a row for each, KVD one for import and
// HTML one for export.
constexpr TGUID kImporter = kPlaylistImporterCategory;
constexpr TGUID kExporter = kPlaylistExporterCategory;
constexpr TGUID kAction = IAction::IID;

// The order is the order of the classes in menus and dialogs.
constexpr std::array<TClassRegistration, 63> kRegistrations = {{
    // Every item kind the factory can build from a class name.
    {kItem, "TBreakPlaylistItem"},
    {kItem, "TCommandPlaylistItem"},
    {kItem, "TContainerPlaylistItem"},
    {kItem, "TDummyPlaylistItem"},
    {kItem, "TSilencePlaylistItem"},
    {kItem, "TInfiniteSilencePlaylistItem"},
    {kItem, "TStreamPlaylistItem"},
    {kItem, "TInfiniteStreamPlaylistItem"},
    {kItem, "TNetworkFilePlaylistItem"},
    {kItem, "TFilePlaylistItem"},
    // Kinds a user may add to a playlist by hand.
    {kAddable, "TStreamPlaylistItem"},
    {kAddable, "TInfiniteStreamPlaylistItem"},
    {kAddable, "TNetworkFilePlaylistItem"},
    {kAddable, "TBreakPlaylistItem"},
    {kAddable, "TDummyPlaylistItem"},
    {kAddable, "TCommandPlaylistItem"},
    {kAddable, "TSilencePlaylistItem"},
    {kAddable, "TInfiniteSilencePlaylistItem"},
    {kAddable, "TContainerPlaylistItem"},
    // Kinds for database playlists and templates: no finite silence.
    {kDBAddable, "TStreamPlaylistItem"},
    {kDBAddable, "TInfiniteStreamPlaylistItem"},
    {kDBAddable, "TNetworkFilePlaylistItem"},
    {kDBAddable, "TBreakPlaylistItem"},
    {kDBAddable, "TDummyPlaylistItem"},
    {kDBAddable, "TCommandPlaylistItem"},
    {kDBAddable, "TInfiniteSilencePlaylistItem"},
    {kDBAddable, "TContainerPlaylistItem"},
    // Playlist filters, made known through their file-storage adapters.
    {kImporter, "TKVPPlaylistImporter"},
    {kExporter, "TKVPPlaylistExporter"},
    {kImporter, "TKVDPlaylistImporter"},
    {kImporter, "TM3UPlaylistImporter"},
    {kExporter, "TM3UPlaylistExporter"},
    {kExporter, "THTMLPlaylistExporter"},
    {kExporter, "TCustomTextPlaylistExporter"},
    {kImporter, "TZillenbillerPlaylistImporter"},
    // The standard actions.
    {kAction, "TComPortAction"},
    {kAction, "TExecuteCommandAction"},
    {kAction, "TActionListAction"},
    {kAction, "TEmergencyActionListAction"},
    {kAction, "TDummyAction"},
    {kAction, "TPlayFileAction"},
    {kAction, "TInsertFileAction"},
    {kAction, "TPlayNetworkFileAction"},
    {kAction, "TInsertNetworkFileAction"},
    {kAction, "TPlayStreamAction"},
    {kAction, "TInsertStreamAction"},
    {kAction, "TLoadPlaylistAction"},
    {kAction, "TLoadAndPlayPlaylistAction"},
    {kAction, "TInsertPlaylistAction"},
    {kAction, "TInsertAndPlayPlaylistAction"},
    {kAction, "TAppendPlaylistAction"},
    {kAction, "TAutomationOnAction"},
    {kAction, "TAutomationOffAction"},
    {kAction, "TAutomationPlayAction"},
    {kAction, "TAutomationNextAction"},
    {kAction, "TAutomationStopAction"},
    {kAction, "TDatabaseLoadPlaylistAction"},
    {kAction, "TDatabaseLoadAndPlayPlaylistAction"},
    {kAction, "TDatabaseInsertPlaylistAction"},
    {kAction, "TDatabaseInsertAndPlayPlaylistAction"},
    {kAction, "TDatabaseAppendPlaylistAction"},
    // Cue data items.
    {kCueDataItemCategory, "TTrackCueDataItem"},
    {kAddableCueDataItemCategory, "TTrackCueDataItem"},
}};

} // namespace

std::span<const TClassRegistration> TCoreModule::Registrations() {
    // The span covers all 63 elements, so the array length must match the rows. A row too many
    // does not compile, while too large a length adds empty entries at the end that callers would
    // take for registrations.
    return kRegistrations;
}

std::string TCoreModule::GetDescription() {
    return _("Kestrova Core Module");
}

} // namespace kestrova
