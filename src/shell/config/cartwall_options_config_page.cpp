/*
 * Fills seven check lists from the configuration and writes them back, one list for each option
 * set. The constructor builds the lists with unchecked rows, FormCreate reads the stored sets and
 * checks the matching rows, and SaveConfig turns the checks into sets again. A row carries no enum
 * value of its own, so building, loading and saving a list must all name the same shown set. The
 * control options are kept under ccMain, the other six sets under ccGUI, and each read and write
 * pair has to agree on that.
 */
#include "shell/config/cartwall_options_config_page.h"

#include "core/enum_config.h"
#include "core/player_enums.h"
#include "gui/options/option_values.h"
#include "shell/config/config_check_lists.h"

#include <QGridLayout>
#include <QLabel>

namespace kestrova {

namespace {

const char* const kCartwallOptionsSection = "Cartwall";
// The set passed to the read in FormCreate as the default. It plays no part in saving, where the
// checked rows alone decide.
constexpr TCartwallControlOptions kCartwallOptionsControlDefault{cwcoSaveWithTemplate, cwcoKeepOpen,
                                                                 cwcoLogging};
// Subtracting from the full set means that a member added to TPlayerButton gets a row without a
// change here. Sets listed by hand, such as the progress bar's below, have to be extended for a
// new member to show up.
constexpr TPlayerButtons kCartwallOptionsButtonsShown =
    AllEnumValues<TPlayerButton>() - TPlayerButtons{btnJump};
constexpr TProgressBarOptions kCartwallOptionsProgressShown{pboEnabled, pboRamp, pboSplit,
                                                            pboNearestRamp};
// Constructor, FormCreate and SaveConfig all use this constant, so taking a member out here
// removes its row, its loading and its saving together.
constexpr TWaveformOptions kCartwallOptionsWaveformShown =
    AllEnumValues<TWaveformOption>() - TWaveformOptions{woCueDataTest, woTitles};

} // namespace

TCartwallOptionsConfigPageForm::TCartwallOptionsConfigPageForm(QWidget* owner,
                                                               const TInstanceRef& instance,
                                                               bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QGridLayout(pnlMain);
    clbCartwallOptions =
        NewConfigCheckList(pnlMain, "clbCartwallOptions", AllEnumValues<TCartwallOption>());
    clbCartwallControlOptions = NewConfigCheckList(pnlMain, "clbCartwallControlOptions",
                                                   AllEnumValues<TCartwallControlOption>());
    clbPlayerOptions =
        NewConfigCheckList(pnlMain, "clbPlayerOptions", AllEnumValues<TPlayerOption>());
    clbPlayerButtons = NewConfigCheckList(pnlMain, "clbPlayerButtons", kCartwallOptionsButtonsShown);
    clbProgressBarOptions =
        NewConfigCheckList(pnlMain, "clbProgressBarOptions", kCartwallOptionsProgressShown);
    clbWaveformOptions =
        NewConfigCheckList(pnlMain, "clbWaveformOptions", kCartwallOptionsWaveformShown);
    clbPeakmeterOptions =
        NewConfigCheckList(pnlMain, "clbPeakmeterOptions", AllEnumValues<TPeakmeterOption>());
    // No change callback is passed: edits stay in the lists until SaveConfig reads them. The
    // returned next free row is not needed, as nothing follows the lists.
    AddConfigCheckListRows(*layout, 0, pnlMain,
                           {{_("Cartwall:"), clbCartwallOptions},
                            {_("Cartwall control:"), clbCartwallControlOptions},
                            {_("Player display:"), clbPlayerOptions},
                            {_("Buttons:"), clbPlayerButtons},
                            {_("Progress bar:"), clbProgressBarOptions},
                            {_("Waveform:"), clbWaveformOptions},
                            {_("Peakmeter:"), clbPeakmeterOptions}});
}

// Both levels are translated, so the path changes with the language of the user interface and
// matches tree nodes whose texts went through the same translation.
std::string TCartwallOptionsConfigPageForm::GetPagePath() {
    return _("Cartwall") + "\\" + _("Options");
}

void TCartwallOptionsConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallOptionsSection;
    SetConfigCheckList(*clbCartwallOptions,
                       ReadCartwallOptions(*config, ccGUI, s, kCartwallOptionsDefault),
                       AllEnumValues<TCartwallOption>());
    // Spells out the call that SetConfigCheckList makes for the other lists: bits of the value,
    // bits of the shown members, size of the enum, then the list.
    SetCheckListBits(
        ReadCartwallControlOptions(*config, ccMain, s, kCartwallOptionsControlDefault).Bits(),
        AllEnumValues<TCartwallControlOption>().Bits(), EnumCount<TCartwallControlOption>(),
        *clbCartwallControlOptions);
    SetConfigCheckList(*clbPlayerOptions,
                       ReadPlayerOptions(*config, ccGUI, s, kCartwallPlayerOptionsDefault),
                       AllEnumValues<TPlayerOption>());
    SetConfigCheckList(*clbPlayerButtons,
                       ReadPlayerButtons(*config, ccGUI, s, kCartwallPlayerButtonsDefault),
                       kCartwallOptionsButtonsShown);
    // The text "ProgressBar" must be the same here and in SaveConfig, as must "Waveform" and
    // "Peakmeter" below; otherwise the page would not load what it saved.
    SetConfigCheckList(
        *clbProgressBarOptions,
        ReadProgressBarOptions(*config, ccGUI, s, "ProgressBar", kProgressBarOptionsDefault),
        kCartwallOptionsProgressShown);
    SetConfigCheckList(
        *clbWaveformOptions,
        ReadWaveformOptions(*config, ccGUI, s, "Waveform", kPlayerWaveformOptionsDefault),
        kCartwallOptionsWaveformShown);
    SetConfigCheckList(
        *clbPeakmeterOptions,
        ReadPeakmeterOptions(*config, ccGUI, s, "Peakmeter", kPeakmeterOptionsDefault),
        AllEnumValues<TPeakmeterOption>());
}

void TCartwallOptionsConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallOptionsSection;
    // The old value is the empty set, so (old - shown) | checked leaves just the checked rows.
    // Nothing is lost, because this list has a row for every member.
    WriteCartwallOptions(*config, ccGUI, s,
                         GetConfigCheckList(*clbCartwallOptions, AllEnumValues<TCartwallOption>(),
                                            TCartwallOptions{}));
    WriteCartwallControlOptions(
        *config, ccMain, s,
        GetConfigCheckList(*clbCartwallControlOptions, AllEnumValues<TCartwallControlOption>(),
                           TCartwallControlOptions{}));
    WritePlayerOptions(*config, ccGUI, s, AllEnumValues<TPlayerOption>(),
                       GetConfigCheckList(*clbPlayerOptions, AllEnumValues<TPlayerOption>(),
                                          TPlayerOptions{}));
    // btnJump has no row and is not in the old value passed here, so it is missing from the set
    // that is written. The shown set goes along as an argument to mark which members this page
    // decides.
    WritePlayerButtons(*config, ccGUI, s, kCartwallOptionsButtonsShown,
                       GetConfigCheckList(*clbPlayerButtons, kCartwallOptionsButtonsShown,
                                          TPlayerButtons{}));
    WriteProgressBarOptions(*config, ccGUI, s, "ProgressBar", kCartwallOptionsProgressShown,
                            GetConfigCheckList(*clbProgressBarOptions,
                                               kCartwallOptionsProgressShown,
                                               TProgressBarOptions{}));
    WriteWaveformOptions(*config, ccGUI, s, "Waveform", kCartwallOptionsWaveformShown,
                         GetConfigCheckList(*clbWaveformOptions, kCartwallOptionsWaveformShown,
                                            TWaveformOptions{}));
    WritePeakmeterOptions(*config, ccGUI, s, "Peakmeter", AllEnumValues<TPeakmeterOption>(),
                          GetConfigCheckList(*clbPeakmeterOptions,
                                             AllEnumValues<TPeakmeterOption>(),
                                             TPeakmeterOptions{}));
}

} // namespace kestrova
