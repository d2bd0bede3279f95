/*
 * Holds the defaults that playlist filter classes build on and the search that finds a filter
 * class for an extension. The search asks the factory's class handles, whose adapters forward to
 * the static functions of the filter class, so no filter is created to answer it.
 */
#include "playlist/file_storage.h"

#include "core/ascii_text.h"
#include "core/contracts/factory.h"
#include "core/strings_adapter.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseFileStorage)
KESTROVA_CLASS_IMPL(TBasePlaylistImporter)
KESTROVA_CLASS_IMPL(TBasePlaylistExporter)

TRef<IStrings> TBaseFileStorage::GetFileFilter() {
    return TStringsAdapter::Create();
}

// Extensions are compared in their upper-case form and exactly, so "kvp.bak" is no "KVP".
bool TBaseFileStorage::ExtensionIsOneOf(const std::string& iExtension,
                                        std::initializer_list<const char*> upperCaseExtensions) {
    // Only iExtension is folded, so the list must already be in upper case: "kvp" matches "KVP",
    // while ".kvp" with its dot does not.
    std::string upper(iExtension);
    for (char& c : upper)
        c = AsciiUpper(c);
    for (const char* extension : upperCaseExtensions)
        if (upper == extension)
            return true;
    return false;
}

void TBaseFileStorage::AddFilterEntry(const TRef<IStrings>& filter, const std::string& caption,
                                      const std::string& pattern) {
    filter->AddValue(caption + " (" + pattern + ")", pattern);
}

std::string TBasePlaylistImporter::GetClassTypeDescription() {
    return _("Playlist import filter");
}

std::string TBasePlaylistExporter::GetClassTypeDescription() {
    return _("Playlist export filter");
}

TRef<IFileStorageClass> FindFileStorageClass(const TInstanceRef& iInstance, const TGUID& iCategory,
                                             const std::string& iExtension) {
    IFactory* factory = iInstance->GetFactory();
    if (!factory)
        return nullptr;
    // Classes that do not offer IFileStorageClass are skipped. The first match ends the search, so
    // registration under the same extension is decided by the factory's order.
    for (const TRef<IFactoryClass>& factoryClass : factory->GetClasses(iCategory))
        if (auto storageClass = Supports<IFileStorageClass>(factoryClass))
            if (storageClass->SupportsExtension(iExtension))
                return storageClass;
    return nullptr;
}

} // namespace kestrova
