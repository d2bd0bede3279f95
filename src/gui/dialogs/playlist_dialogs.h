#pragma once
// The open and save dialogs for playlists in every registered format, and the import of files
// into a new playlist.

#include "core/contracts/database.h"
#include "core/contracts/factory.h"
#include "core/contracts/instance_data.h"
#include "core/contracts/playlist.h"
#include "core/dummy_progress_indicator.h"

#include <QStringList>

#include <string>
#include <vector>

namespace kestrova {

// Asks for playlist files and loads them: with the importer of the chosen filter entry, or by
// extension for "All supported files" and "All files". The chosen entry is remembered
// ("preferences", [OpenPlaylist] "FilterIndex"). False when cancelled, in the dialog or in the
// progress (then playlists is empty). progress may be none (then nothing shows); fileNames, when
// given, gets the names of the files loaded.
bool OpenPlaylistFiles(const TInstanceRef& instance, std::vector<TRef<IPlaylist>>& playlists,
                       const std::string& title, bool multiSelect,
                       const TRef<IProgressIndicator>& progress, const TRef<IDatabase>& database,
                       const TRef<IStrings>& fileNames);
// The first file loaded replaces target's items, each further one is appended with metadata.
bool OpenPlaylistInto(const TInstanceRef& instance, const TRef<IPlaylist>& target,
                      const std::string& title, bool multiSelect,
                      const TRef<IProgressIndicator>& progress, const TRef<IDatabase>& database,
                      const TRef<IStrings>& fileNames);
// The same with a progress window of their own.
bool OpenPlaylistFilesWithProgress(const TInstanceRef& instance,
                                   std::vector<TRef<IPlaylist>>& playlists,
                                   const std::string& title, bool multiSelect,
                                   const TRef<IDatabase>& database,
                                   const TRef<IStrings>& fileNames);
bool OpenPlaylistIntoWithProgress(const TInstanceRef& instance, const TRef<IPlaylist>& target,
                                  const std::string& title, bool multiSelect,
                                  const TRef<IDatabase>& database,
                                  const TRef<IStrings>& fileNames);

// Asks for a file and a format among the registered exporters and exports playlist there; the
// chosen entry is remembered ([SavePlaylist] "FilterIndex"). fileName is the suggestion and
// gets the file chosen. False when cancelled.
bool SavePlaylistAs(const TInstanceRef& instance, const TRef<IPlaylist>& playlist,
                    const std::string& title, std::string& fileName,
                    const TRef<IProgressIndicator>& progress);

// playlist := a new temporary playlist holding the files, imported with a progress window.
void FilesToPlaylist(const TInstanceRef& instance, const TRef<IStrings>& files,
                     TFileImportTasks tasks, TRef<IPlaylist>& playlist);

// One entry of a dialog filter in the form Qt shows: "caption (pattern pattern)"; a caption
// that already ends with its pattern in parentheses keeps it once.
std::string QtNameFilter(const std::string& caption, const std::string& pattern);
// A whole filter "caption|pattern|caption|pattern..." as Qt's list of name filters.
QStringList QtNameFilters(const std::string& filter);

} // namespace kestrova
