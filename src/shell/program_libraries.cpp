/*
 * Calls the registration functions of the program's libraries in one fixed order, from the core to
 * the shell, passing the same catalogue to each function that takes one.
 */
#include "shell/program_libraries.h"

#include "audio/audio_registration.h"
#include "audio/forms/audio_forms_registration.h"
#include "core/core_registration.h"
#include "db/db_registration.h"
#include "editors/editors_registration.h"
#include "gui/gui_registration.h"
#include "playlist/playlist_registration.h"
#include "playout/playout_registration.h"
#include "shell/shell_registration.h"
#include "sql/sql_registration.h"
#include "sound/sound_file_probe.h"

namespace kestrova {

void RegisterProgramLibraries(TModuleCatalogue& catalogue) {
    RegisterCoreInterfaces();
    RegisterCoreModules(catalogue);
    RegisterPlaylistLibrary();
    RegisterPlaylistModules(catalogue);
    RegisterSoundLibrary();
    RegisterAudioLibrary();
    RegisterAudioModules(catalogue);
    RegisterPlayoutLibrary();
    RegisterPlayoutModules(catalogue);
    RegisterSQLLibrary();
    RegisterDatabaseLibrary();
    RegisterDatabaseModules(catalogue);
    RegisterGuiLibrary();
    RegisterAudioFormsLibrary();
    RegisterEditorsLibrary();
    // Comes after the other libraries because it fills only the main form creators that are still
    // empty. A creator set by an earlier library is therefore kept, not replaced.
    RegisterShellLibrary();
    RegisterShellModules(catalogue);
}

} // namespace kestrova
