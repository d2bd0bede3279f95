/*
 * Lets the user edit the region names as plain text and writes them to the main configuration. A
 * line's position is the region's number, so reading, splitting and storing all have to preserve
 * positions. RegionNamesToStore does the clean-up apart from the widgets and the configuration.
 */
#include "gui/itempages/regions_config_page.h"

#include "core/contracts/configuration.h"
#include "gui/qt_text.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace kestrova {

TRegionsConfigPageForm::TRegionsConfigPageForm(QWidget* owner, const TInstanceRef& instance,
                                               bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QVBoxLayout(pnlMain);
    lblInstructions1 = new QLabel(
        ToQString(_("Enter one region name per line. Changes take effect after a restart.")),
        pnlMain);
    lblInstructions1->setWordWrap(true);
    layout->addWidget(lblInstructions1);
    memRegions = new QPlainTextEdit(pnlMain);
    memRegions->setObjectName("memRegions");
    layout->addWidget(memRegions, 1);
}

std::string TRegionsConfigPageForm::GetPagePath() { return _("Regionalization"); }

void TRegionsConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    QStringList names;
    // Starting at 1 makes the first line region 1.
    if (TRef<IStrings> regions = Instance()->GetRegions())
        for (int32_t region = 1; region < regions->GetCount(); ++region)
            names << ToQString(regions->GetItem(region));
    memRegions->setPlainText(names.join('\n'));
}

void TRegionsConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    std::vector<std::string> lines;
    // split keeps empty parts, so a blank line still counts as a position. An empty memo gives one
    // empty line, which RegionNamesToStore drops.
    for (const QString& line : memRegions->toPlainText().split('\n'))
        lines.push_back(FromQString(line));
    TRef<IConfiguration> config = Instance()->GetConfig();
    // Without this, going from five names to three would leave the old Item4 and Item5 behind.
    config->EraseSection(ccMain, "Regions");
    const std::vector<std::string> names = RegionNamesToStore(lines);
    for (size_t i = 0; i < names.size(); ++i)
        config->WriteString(ccMain, "Regions", Format("Item%d", static_cast<int>(i + 1)), names[i]);
}

std::vector<std::string> RegionNamesToStore(const std::vector<std::string>& lines) {
    // Blank covers spaces, tabs and carriage returns as well as the empty line.
    auto isBlank = [](const std::string& line) {
        return line.find_first_not_of(" \t\r") == std::string::npos;
    };
    size_t count = lines.size();
    // Lines "North", "", "South", "" leave count at 3 and give "North", "Region 2", "South". Other
    // names are stored as typed, without trimming.
    while (count > 0 && isBlank(lines[count - 1]))
        --count;
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(isBlank(lines[i]) ? Format(_("Region %d"), static_cast<int>(i + 1))
                                          : lines[i]);
    return names;
}

} // namespace kestrova
