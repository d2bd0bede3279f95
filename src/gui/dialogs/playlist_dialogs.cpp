/*
 * Lets the user choose playlist files to open or a file to save to, and moves the data through the
 * importer or exporter that belongs to the chosen filter. Both dialogs turn filter entries into Qt
 * filter texts and use the position of the selected text to find the storage class, so entries,
 * texts and classes must keep matching orders. The filter position is remembered in the
 * configuration. Opening collects the loaded playlists first; OpenPlaylistInto then merges them
 * into a target.
 */
#include "gui/dialogs/playlist_dialogs.h"

#include "core/contracts/configuration.h"
#include "core/default_directory.h"
#include "core/paths.h"
#include "core/translate.h"
#include "gui/progress_form.h"
#include "gui/qt_text.h"
#include "playlist/file_storage.h"
#include "playlist/playlist_import_filter.h"

#include <QFileDialog>
#include <QStringList>

#include <algorithm>

namespace kestrova {

namespace {

// The same key serves the sections "OpenPlaylist" and "SavePlaylist". The value counts from 1.
constexpr const char* kFilterIndex = "FilterIndex";

struct TFilterEntry {
    std::string caption;
    // May hold several patterns separated by semicolons.
    std::string pattern;
};

// "caption|pattern|caption|pattern..." as entries.
std::vector<TFilterEntry> SplitFilter(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        parts.push_back(filter.substr(start, bar - start));
    parts.push_back(filter.substr(start));
    std::vector<TFilterEntry> entries;
    // Takes the parts in pairs: "A|*.a|B|*.b" gives four parts and two entries. A last caption
    // without a pattern is dropped, and an empty filter gives one part and therefore no entry.
    for (size_t i = 0; i + 1 < parts.size(); i += 2)
        entries.push_back({parts[i], parts[i + 1]});
    return entries;
}

QStringList NameFilters(const std::vector<TFilterEntry>& entries) {
    QStringList filters;
    for (const TFilterEntry& entry : entries)
        filters << ToQString(QtNameFilter(entry.caption, entry.pattern));
    return filters;
}

// The 1-based entry index of the chosen filter.
int ChosenIndex(const QFileDialog& dialog, const QStringList& filters) {
    // A filter that is not in the list gives -1 + 1 = 0, which callers treat as no choice. Of two
    // equal texts the first position is returned.
    return static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
}

void SelectIndex(QFileDialog& dialog, const QStringList& filters, int index) {
    // An index out of range leaves the dialog's current filter as it is.
    if (index >= 1 && index <= filters.size())
        dialog.selectNameFilter(filters[index - 1]);
}

// The extension of a pattern ("*.m3u" gives "m3u"); empty for "*.*".
QString DefaultSuffix(const std::string& pattern) {
    // The last dot decides, so "*.m3u;*.pls" gives "pls". A suffix that still contains a wildcard
    // is no usable extension and becomes empty.
    size_t dot = pattern.rfind('.');
    std::string suffix = dot == std::string::npos ? std::string() : pattern.substr(dot + 1);
    return suffix.find_first_of("*?;") == std::string::npos ? ToQString(suffix) : QString();
}

TRef<IPlaylist> LoadOne(const TInstanceRef& instance, const std::string& file,
                        const TRef<IFileStorageClass>& importerClass,
                        const TRef<IDatabase>& database, const TRef<IProgressIndicator>& progress) {
    // Without an importer class the new playlist reads the file itself.
    if (!importerClass) {
        TRef<IPlaylist> playlist = instance->GetFactory()->CreatePlaylist();
        playlist->LoadFromFileEx(file, database, progress->CreateSubIndicator());
        return playlist;
    }
    auto importer = Supports<IPlaylistImporter>(importerClass->CreateInstance(instance));
    return importer->LoadPlaylist(file, database, progress->CreateSubIndicator());
}

} // namespace

QStringList QtNameFilters(const std::string& filter) { return NameFilters(SplitFilter(filter)); }

std::string QtNameFilter(const std::string& caption, const std::string& pattern) {
    std::string patterns = pattern;
    // Qt separates the patterns inside the parentheses with spaces, not semicolons.
    std::replace(patterns.begin(), patterns.end(), ';', ' ');
    std::string text = caption;
    // A caption may already end with its patterns in either notation, and they are cut off so that
    // they do not appear twice: "Lists (*.a;*.b)" with "*.a;*.b" becomes "Lists (*.a *.b)".
    for (const std::string& shown : {pattern, patterns}) {
        const std::string suffix = " (" + shown + ")";
        // The strict comparison keeps a caption that consists of nothing but the suffix, so the
        // text does not become empty.
        if (text.size() > suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            text.resize(text.size() - suffix.size());
            break;
        }
    }
    return text + " (" + patterns + ")";
}

bool OpenPlaylistFiles(const TInstanceRef& instance, std::vector<TRef<IPlaylist>>& playlists,
                       const std::string& title, bool multiSelect,
                       const TRef<IProgressIndicator>& progress, const TRef<IDatabase>& database,
                       const TRef<IStrings>& fileNames) {
    // Cleared at once, so a cancelled dialog leaves no playlists from an earlier call. fileNames
    // is only appended to, and keeps its names when loading is cancelled.
    playlists.clear();
    // The substitute indicator lets the code below report progress without null tests.
    TRef<IProgressIndicator> indicator =
        progress ? progress : TRef<IProgressIndicator>(new TDummyProgressIndicator());
    TRef<IConfiguration> config = instance->GetConfig();
    std::vector<TRef<IFileStorageClass>> classes;
    const auto entries = SplitFilter(GetPlaylistImportFilter(instance, classes));
    const QStringList filters = NameFilters(entries);

    QFileDialog dialog(nullptr, ToQString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(filters);
    dialog.setDirectory(ToQString(GetDefaultDirectory(*config, ddOpenPlaylist, "")));
    SelectIndex(dialog, filters, config->ReadInteger(ccPreferences, "OpenPlaylist", kFilterIndex, 1));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const int index = ChosenIndex(dialog, filters);
    // Stored before loading, so the filter is remembered even when the loading is cancelled.
    config->WriteInteger(ccPreferences, "OpenPlaylist", kFilterIndex, index);
    const QStringList files = dialog.selectedFiles();

    indicator->SetMax(static_cast<int32_t>(files.size()));
    indicator->StartProgress();
    TRef<IFileStorageClass> importerClass;
    // The first entry has no class of its own, so classes start at the second: index 2 means
    // classes[0] and index 3 means classes[1]. Index 1 or 0 leaves the class null, and LoadOne
    // lets the playlist load itself.
    if (index >= 2 && index - 2 < static_cast<int>(classes.size()))
        importerClass = classes[static_cast<size_t>(index - 2)];
    for (const QString& name : files) {
        const std::string file = FromQString(name);
        indicator->SetCurrentItem(file);
        if (fileNames)
            fileNames->Add(file);
        playlists.push_back(LoadOne(instance, file, importerClass, database, indicator));
        indicator->StepIt();
        // Checked after each file. A cancel discards the playlists that are already loaded too, so
        // the caller gets all of them or none.
        if (indicator->WasCanceled()) {
            playlists.clear();
            indicator->StopProgress();
            return false;
        }
    }
    indicator->StopProgress();
    return true;
}

bool OpenPlaylistInto(const TInstanceRef& instance, const TRef<IPlaylist>& target,
                      const std::string& title, bool multiSelect,
                      const TRef<IProgressIndicator>& progress, const TRef<IDatabase>& database,
                      const TRef<IStrings>& fileNames) {
    std::vector<TRef<IPlaylist>> playlists;
    // Everything is loaded before target is touched, so a cancel leaves its contents alone.
    if (!OpenPlaylistFiles(instance, playlists, title, multiSelect, progress, database, fileNames))
        return false;
    for (size_t i = 0; i < playlists.size(); ++i) {
        TRef<IBaseList> loaded(playlists[i].get());
        // The first playlist replaces the contents and the others follow in order: three files
        // mean one Assign and two Append calls.
        if (i == 0)
            target->Assign(loaded);
        else
            target->Append(loaded, true);
    }
    return true;
}

bool OpenPlaylistFilesWithProgress(const TInstanceRef& instance,
                                   std::vector<TRef<IPlaylist>>& playlists,
                                   const std::string& title, bool multiSelect,
                                   const TRef<IDatabase>& database,
                                   const TRef<IStrings>& fileNames) {
    // Supplies a progress form, because OpenPlaylistFiles given no indicator falls back to the
    // dummy one.
    TRef<IProgressIndicator> progress(new TProgressFormWrapper(instance));
    return OpenPlaylistFiles(instance, playlists, title, multiSelect, progress, database,
                             fileNames);
}

bool OpenPlaylistIntoWithProgress(const TInstanceRef& instance, const TRef<IPlaylist>& target,
                                  const std::string& title, bool multiSelect,
                                  const TRef<IDatabase>& database,
                                  const TRef<IStrings>& fileNames) {
    TRef<IProgressIndicator> progress(new TProgressFormWrapper(instance));
    return OpenPlaylistInto(instance, target, title, multiSelect, progress, database, fileNames);
}

// On entry fileName is the suggested name, if any; it receives the chosen path only after the
// exporter has returned, so a cancel or an exception leaves it unchanged.
bool SavePlaylistAs(const TInstanceRef& instance, const TRef<IPlaylist>& playlist,
                    const std::string& title, std::string& fileName,
                    const TRef<IProgressIndicator>& progress) {
    TRef<IConfiguration> config = instance->GetConfig();
    std::vector<TFilterEntry> entries;
    std::vector<TRef<IFileStorageClass>> classes;
    if (IFactory* factory = instance->GetFactory())
        for (const TRef<IFactoryClass>& factoryClass :
             factory->GetClasses(IPlaylistExporter::IID)) {
            auto storageClass = Supports<IFileStorageClass>(factoryClass);
            if (!storageClass)
                continue;
            TRef<IStrings> filter = storageClass->GetFileFilter();
            for (int32_t i = 0, count = filter->GetCount(); i < count; ++i) {
                entries.push_back({filter->GetName(i), filter->GetValueFromIndex(i)});
                // The class is stored once per filter entry, so that classes[i] belongs to
                // entries[i]. An exporter with two filters takes two positions.
                classes.push_back(storageClass);
            }
        }
    const QStringList filters = NameFilters(entries);

    QFileDialog dialog(nullptr, ToQString(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    dialog.setNameFilters(filters);
    dialog.setDirectory(ToQString(GetDefaultDirectory(*config, ddSavePlaylist, "")));
    const int remembered = config->ReadInteger(ccPreferences, "SavePlaylist", kFilterIndex, 1);
    // The exporters may have changed since the index was stored: with three entries a remembered 7
    // becomes 3, and 0 becomes 1. Without entries the result is 1, which SelectIndex ignores.
    const int index = std::clamp(remembered, 1, std::max(1, static_cast<int>(entries.size())));
    SelectIndex(dialog, filters, index);
    auto suffixOf = [&](const QString& filter) {
        qsizetype chosen = filters.indexOf(filter);
        return chosen >= 0 ? DefaultSuffix(entries[static_cast<size_t>(chosen)].pattern)
                           : QString();
    };
    // The suffix for the starting filter is set by hand; the connection below follows the user's
    // later changes. Qt appends it to a name typed without an extension.
    dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected,
                     [&](const QString& filter) { dialog.setDefaultSuffix(suffixOf(filter)); });
    if (!fileName.empty())
        dialog.selectFile(ToQString(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    const int chosen = ChosenIndex(dialog, filters);
    config->WriteInteger(ccPreferences, "SavePlaylist", kFilterIndex, chosen);
    // Without a matching filter there is no class to export with. The stored 0 is clamped to 1 the
    // next time.
    if (chosen < 1)
        return false;
    const std::string file = FromQString(dialog.selectedFiles().first());
    TRef<IProgressIndicator> indicator =
        progress ? progress : TRef<IProgressIndicator>(new TProgressFormWrapper(instance));
    // The offset is 1 here and not 2 as in OpenPlaylistFiles, because every entry of this dialog
    // has a class.
    auto exporter =
        Supports<IPlaylistExporter>(classes[static_cast<size_t>(chosen - 1)]->CreateInstance(instance));
    exporter->SavePlaylist(playlist, file, indicator);
    fileName = file;
    return true;
}

void FilesToPlaylist(const TInstanceRef& instance, const TRef<IStrings>& files,
                     TFileImportTasks tasks, TRef<IPlaylist>& playlist) {
    // The caller's reference is replaced before the import starts, so it holds the new playlist
    // even if InsertFilesEx raises.
    playlist = instance->GetFactory()->CreateTemporaryPlaylist();
    TRef<IProgressIndicator> progress(new TProgressFormWrapper(instance));
    playlist->InsertFilesEx(0, files, tasks, progress);
}

} // namespace kestrova
