/*
 * Defines the closed sets of named choices that the instance and its parts exchange: features,
 * options, repository items, action lists, log categories and remembered folders. Each set but the
 * last is written once as a list macro whose rows go through a caller-supplied macro X, and
 * KESTROVA_ENUM then receives the type name together with that list. Because type and row texts
 * come from the same rows, a new value is one new row. Choices that can hold together also get an
 * EnumSet alias, while the rest are used one value at a time. The list macros ignore the
 * namespace, so their names must be unique in every file that includes this header.
 */
#pragma once
// Enumerations of the application instance: features, global and file options, standard
// action lists, log categories and remembered folders.

#include "core/enum_table.h"

namespace kestrova {

// A row hands X the prefix, the bare name and the text as separate arguments, so a row macro can
// join prefix and name or use either alone. By gettext convention N_ only marks the literal for
// extraction, so the row holds the English text and translation happens where it is shown. Every
// row except the last needs its trailing backslash, and a // comment inside the list would swallow
// the rows after it.
#define KESTROVA_FEATURES(X)                                                                       \
    X(kf, ExtraPFL, N_("Extra PFL Player"))                                                        \
    X(kf, Properties, N_("Item Properties dialog"))                                                \
    X(kf, SaveToTag, N_("Save to Tag in Item Properties and PFL dialogs"))                         \
    X(kf, SaveToKMD, N_("Save to KMD in Item Properties and PFL dialogs"))                         \
    X(kf, SaveToDatabase, N_("Save to Database in Item Properties and PFL dialogs"))               \
    X(kf, Mixdown, N_("Mixdown"))                                                                  \
    X(kf, AttributeEditing, N_("Attributes tab in Item Properties dialog"))                        \
    X(kf, DirectoryContextMenu, N_("Popup menus in folder browsers"))                              \
    X(kf, RuntimePlaylistOptions, N_("Option menus in playlist context menu"))                     \
    X(kf, RuntimePlayerOptions, N_("Option menus in player context menu"))                         \
    X(kf, SaveDefaultDesktop, N_("Save default desktop in main toolbar"))
// The list is passed by name without parentheses, so the preprocessor leaves it unexpanded until
// KESTROVA_ENUM supplies a row macro. The alias below needs the enum type, so this line has to
// come first.
KESTROVA_ENUM(TKestrovaFeature, KESTROVA_FEATURES);
using TKestrovaFeatures = EnumSet<TKestrovaFeature>;

// The instance takes and returns these flags as a whole set, so a caller changing one option
// starts from the current set and keeps the others. Mind the polarity of a row: NoLoggingOffAir
// switches something off, so an empty set leaves logging on while OFF AIR.
#define KESTROVA_GLOBAL_OPTIONS(X)                                                                 \
    X(go, StartNextEffectiveEnd, N_("Regard Start Next marker as EOF"))                            \
    X(go, FadeOutEffectiveEnd, N_("Regard Fade Out marker as EOF"))                                \
    X(go, FadeOutToCueOut, N_("Use Cue Out marker for end of fade"))                               \
    X(go, OutroEOFWarning, N_("Use Outro marker for EOF warning"))                                 \
    X(go, OnlyOneInstance, N_("Allow only one instance of Kestrova to run at the same time"))      \
    X(go, StartOnAir, N_("Start in ON AIR mode"))                                                  \
    X(go, NoLoggingOffAir, N_("Disable logging when OFF AIR"))                                     \
    X(go, SplashScreen, N_("Show splash screen"))                                                  \
    X(go, RemotesForTagging, N_("Enable remote controls in KestrovaTag and KestrovaDB"))           \
    X(go, DebugMode, N_("Debug mode"))                                                             \
    X(go, Compat3x, N_("Kestrova 3.x compatibility mode"))                                         \
    X(go, FailsafeContainers, N_("Container playback ignores erroneous items"))
KESTROVA_ENUM(TGlobalOption, KESTROVA_GLOBAL_OPTIONS);
using TGlobalOptions = EnumSet<TGlobalOption>;

// The three Tilde rows give the same character different meanings, yet they are separate flags,
// and a set can hold none, one or all three. ReplayGainAlbum and ReplayGainPreventClipping qualify
// ImportReplayGain, but the set type does not tie them to it, so having one of them does not imply
// the import itself is on.
#define KESTROVA_FILE_IMPORT_OPTIONS(X)                                                            \
    X(fio, ImportComment, N_("Import description from file tags"))                                 \
    X(fio, ImportTags, N_("Import file tags as attributes"))                                       \
    X(fio, ImportArtwork, N_("Import album artwork from file tags"))                               \
    X(fio, VorbisDateAsYear, N_("Import Date field in Vorbis Comments as Year"))                   \
    X(fio, MP2OutroAsFadeOut, N_("Import MusiFile Outro markers as Fade Out"))                     \
    X(fio, TildeAsStartNext, N_("Import ~ in filename as Start Next"))                             \
    X(fio, TildeAsOutro, N_("Import ~ in filename as Outro"))                                      \
    X(fio, TildeAsFadeOut, N_("Import ~ in filename as Fade Out"))                                 \
    X(fio, StripWhitespace, N_("Strip leading and trailing whitespace from tag data"))             \
    X(fio, ImportReplayGain, N_("Import ReplayGain as Amplification"))                             \
    X(fio, ReplayGainAlbum, N_("Use Album ReplayGain values if available"))                        \
    X(fio, ReplayGainPreventClipping, N_("Prevent clipping when using ReplayGain amplification"))  \
    X(fio, ArtistTitleFromFilename, N_("Import artist/title from filename if no tags exist"))      \
    X(fio, FilenameAsExternalID, N_("Import filename (without path or extension) as External ID"))
KESTROVA_ENUM(TFileImportOption, KESTROVA_FILE_IMPORT_OPTIONS);
using TFileImportOptions = EnumSet<TFileImportOption>;

#define KESTROVA_FILE_MANAGEMENT_OPTIONS(X)                                                        \
    X(fmo, CacheNetworkFiles, N_("Cache network files"))                                           \
    X(fmo, LockFiles, N_("Write-protect files during playback"))
KESTROVA_ENUM(TFileManagementOption, KESTROVA_FILE_MANAGEMENT_OPTIONS);
using TFileManagementOptions = EnumSet<TFileManagementOption>;

// For KESTROVA_REPOSITORY_ITEMS(X) the preprocessor writes X three times, in the order opener,
// sweeper, closer.
#define KESTROVA_REPOSITORY_ITEMS(X)                                                               \
    X(ri, HookOpener, N_("Hook Opener"))                                                           \
    X(ri, HookSweeper, N_("Hook Sweeper"))                                                         \
    X(ri, HookCloser, N_("Hook Closer"))
// No set alias follows, because GetRepositoryItem is asked for exactly one of these at a time.
KESTROVA_ENUM(TRepositoryItem, KESTROVA_REPOSITORY_ITEMS);

// Apart from Menu, the rows name moments at which a list runs. On-air and PFL changes come in
// pairs with a row for each direction, so entering and leaving a state can run different actions.
#define KESTROVA_STANDARD_ACTION_LISTS(X)                                                          \
    X(sal, Menu, N_("Action Menu"))                                                                \
    X(sal, Startup, N_("After Startup"))                                                           \
    X(sal, Shutdown, N_("Before Shutdown"))                                                        \
    X(sal, PlaylistEmpty, N_("When playlist runs empty during automation"))                        \
    X(sal, OnAir, N_("When entering ON AIR mode"))                                                 \
    X(sal, OffAir, N_("When entering OFF AIR mode"))                                               \
    X(sal, PFLOn, N_("When PFL output is started"))                                                \
    X(sal, PFLOff, N_("When PFL output is stopped"))
KESTROVA_ENUM(TStandardActionList, KESTROVA_STANDARD_ACTION_LISTS);

#define KESTROVA_LOG_CATEGORIES(X)                                                                 \
    X(lc, Info, N_("Information"))                                                                 \
    X(lc, Error, N_("Error"))                                                                      \
    X(lc, Warning, N_("Warning"))                                                                  \
    X(lc, Status, N_("Status"))                                                                    \
    X(lc, Playlist, N_("Playlist"))                                                                \
    X(lc, Debug, N_("Debug"))                                                                      \
    X(lc, Unknown, N_("Unknown"))
// The set alias lets several categories be handed over together, for example Error with Warning,
// where the enum alone carries one.
KESTROVA_ENUM(TLogCategory, KESTROVA_LOG_CATEGORIES);
using TLogCategories = EnumSet<TLogCategory>;

// These rows pass nullptr where the other lists pass a text, which keeps the three-argument shape
// X expects. Code that reads the text of such a value must therefore cope with null. Loading and
// saving have separate rows, as with CartwallLoad and CartwallSave, so the two can remember
// different folders.
#define KESTROVA_DEFAULT_DIRECTORIES(X)                                                            \
    X(dd, AddDirectoryBrowser, nullptr) X(dd, AddPlaylistBrowser, nullptr)                         \
        X(dd, CartwallLoad, nullptr) X(dd, CartwallSave, nullptr) X(dd, ExportDatabase, nullptr)   \
            X(dd, ImportDatabase, nullptr) X(dd, InsertFiles, nullptr)                             \
                X(dd, LoadHourTemplate, nullptr) X(dd, OpenPlaylist, nullptr)                      \
                    X(dd, OpenDesktop, nullptr) X(dd, RunScript, nullptr) X(dd, SaveDesktop, nullptr) \
                        X(dd, SaveHourTemplate, nullptr) X(dd, SavePlaylist, nullptr)              \
                            X(dd, SelectIcon, nullptr) X(dd, SchedulerLoadList, nullptr)           \
                                X(dd, SchedulerSaveList, nullptr)
KESTROVA_ENUM(TDefaultDirectory, KESTROVA_DEFAULT_DIRECTORIES);

// The modes the program starts in; never stored by name.
enum TRunMode : uint8_t { rmPlayout, rmConfig, rmTagging, rmDatabase };

} // namespace kestrova
