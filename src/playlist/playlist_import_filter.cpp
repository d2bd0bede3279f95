/*
 * Builds the filter text of an open dialog from the file filters of the registered importer
 * classes, along with a list that leads from a chosen entry back to its class.
 */
#include "playlist/playlist_import_filter.h"

#include "core/contracts/factory.h"
#include "core/translate.h"

namespace kestrova {

std::string GetPlaylistImportFilter(const TInstanceRef& iInstance,
                                    std::vector<TRef<IFileStorageClass>>& oClasses) {
    oClasses.clear();
    std::string entries;
    std::string patterns;
    // Without a factory the text still has its first and last entries, with an empty pattern in
    // the first.
    if (IFactory* factory = iInstance->GetFactory())
        for (const TRef<IFactoryClass>& factoryClass :
             factory->GetClasses(IPlaylistImporter::IID)) {
            auto storageClass = Supports<IFileStorageClass>(factoryClass);
            if (!storageClass)
                continue;
            TRef<IStrings> filter = storageClass->GetFileFilter();
            for (int32_t i = 0, count = filter->GetCount(); i < count; ++i) {
                const std::string pattern = filter->GetValueFromIndex(i);
                // Added once per pattern, not per class, to stay in step with the entries: classes
                // A with two patterns and B with one give A, A, B, and dialog index 4 is
                // oClasses[2], which is B.
                oClasses.push_back(storageClass);
                entries += filter->GetName(i) + "|" + pattern + "|";
                patterns += (patterns.empty() ? "" : ";") + pattern;
            }
        }
    return _("All supported files") + "|" + patterns + "|" + entries + _("All files") + "|*.*";
}

std::string GetPlaylistImportFilterText(const TInstanceRef& iInstance) {
    std::vector<TRef<IFileStorageClass>> classes;
    return GetPlaylistImportFilter(iInstance, classes);
}

} // namespace kestrova
