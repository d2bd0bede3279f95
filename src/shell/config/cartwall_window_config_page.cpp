/*
 * Loads and saves the placement of the cart wall, with the options of both placements kept
 * whichever one is chosen. FormCreate builds the monitor list from CartwallMonitorCount and then
 * selects the stored entry, so the count must be right by the time it runs. The index in that list
 * is the stored number itself: 0 means no maximising, 1 and up are the monitors.
 */
#include "shell/config/cartwall_window_config_page.h"

#include "gui/options/option_values.h"
#include "shell/config/config_check_lists.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>

namespace kestrova {

namespace {

const char* const kCartwallWindowSection = "Cartwall";
// Shared by the whole process rather than held by a page. A page asks for the count only in
// FormCreate, so a source set later does not change a list that is already filled.
std::function<int()> g_cartwallMonitorCountSource;

} // namespace

int CartwallMonitorCount() {
    if (g_cartwallMonitorCountSource)
        return g_cartwallMonitorCountSource();
    return static_cast<int>(QGuiApplication::screens().size());
}

void SetCartwallMonitorCountSource(std::function<int()> source) {
    g_cartwallMonitorCountSource = std::move(source);
}

TCartwallWindowConfigPageForm::TCartwallWindowConfigPageForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QFormLayout(pnlMain);
    rbEmbedded = new QRadioButton(ToQString(_("Inside the main window")), pnlMain);
    rbEmbedded->setObjectName("rbEmbedded");
    rbOwnWindow = new QRadioButton(ToQString(_("In a window of its own")), pnlMain);
    rbOwnWindow->setObjectName("rbOwnWindow");
    // The group makes the two buttons exclusive, so checking one unchecks the other and SaveConfig
    // needs to look at rbOwnWindow only.
    auto* group = new QButtonGroup(this);
    group->addButton(rbEmbedded, 0);
    group->addButton(rbOwnWindow, 1);
    layout->addRow(rbEmbedded);
    clbEmbeddedOptions = NewConfigCheckList(pnlMain, "clbEmbeddedOptions");
    FillConfigCheckList(*clbEmbeddedOptions, AllEnumValues<TCartwallEmbeddedOption>());
    layout->addRow(clbEmbeddedOptions);
    layout->addRow(rbOwnWindow);
    cbMonitor = new QComboBox(pnlMain);
    cbMonitor->setObjectName("cbMonitor");
    layout->addRow(ToQString(_("Monitor:")), cbMonitor);
    clbWindowOptions = NewConfigCheckList(pnlMain, "clbWindowOptions");
    FillConfigCheckList(*clbWindowOptions, AllEnumValues<TCartwallWindowOption>());
    layout->addRow(clbWindowOptions);
}

std::string TCartwallWindowConfigPageForm::GetPagePath() {
    return _("Cartwall") + "\\" + _("Window");
}

void TCartwallWindowConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallWindowSection;
    (config->ReadOnOff(ccGUI, s, "OwnWindow", false) ? rbOwnWindow : rbEmbedded)->setChecked(true);
    SetConfigCheckList(
        *clbEmbeddedOptions,
        ReadCartwallEmbeddedOptions(*config, ccGUI, s, kCartwallEmbeddedOptionsDefault),
        AllEnumValues<TCartwallEmbeddedOption>());
    // Emptying the box first keeps entries from doubling if it is filled again. The "do not
    // maximize" entry has to come before the monitors, so that index and monitor number agree.
    cbMonitor->clear();
    cbMonitor->addItem(ToQString(_("(do not maximize)")));
    for (int monitor = 1; monitor <= CartwallMonitorCount(); ++monitor)
        cbMonitor->addItem(ToQString(Format(_("Maximize on monitor %d"), monitor)));
    const int stored = config->ReadInteger(ccGUI, s, "Monitor", 0);
    // A stored monitor may be gone. With two monitors the box has 3 entries, so a stored 3 becomes
    // 2 and a stored -1 becomes 0. The first entry is always there, which keeps the upper bound
    // from falling below the lower one, as std::clamp requires.
    cbMonitor->setCurrentIndex(std::clamp(stored, 0, cbMonitor->count() - 1));
    SetConfigCheckList(*clbWindowOptions,
                       ReadCartwallWindowOptions(*config, ccGUI, s, kCartwallWindowOptionsDefault),
                       AllEnumValues<TCartwallWindowOption>());
}

void TCartwallWindowConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallWindowSection;
    config->WriteOnOff(ccGUI, s, "OwnWindow", rbOwnWindow->isChecked());
    // Written even when the cart wall has its own window, so switching the placement back later
    // finds these options as they were left.
    WriteCartwallEmbeddedOptions(*config, ccGUI, s,
                                 GetConfigCheckList(*clbEmbeddedOptions,
                                                    AllEnumValues<TCartwallEmbeddedOption>(),
                                                    TCartwallEmbeddedOptions{}));
    // The index is -1 when nothing is selected in the box; that is stored as 0, no maximising.
    config->WriteInteger(ccGUI, s, "Monitor", std::max(0, cbMonitor->currentIndex()));
    WriteCartwallWindowOptions(*config, ccGUI, s,
                               GetConfigCheckList(*clbWindowOptions,
                                                  AllEnumValues<TCartwallWindowOption>(),
                                                  TCartwallWindowOptions{}));
}

} // namespace kestrova
