#pragma once
// The "Regionalization" configuration page: the names of regions 1, 2, ... one per line
// ("Common", region 0, is not shown), written as "[Regions] Item%d" of the main configuration.
// A blank line between names is stored as the placeholder "Region %d", so that the later names
// keep their numbers (stored playlists address regions by number) and are not cut off at the
// next start; blank lines at the end are dropped. The names take effect in a new instance.

#include "gui/config/base_config_page_form.h"

#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;

namespace kestrova {

class TRegionsConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TRegionsConfigPageForm)
public:
    TRegionsConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void SaveConfig() override;

    QLabel* lblInstructions1 = nullptr;
    QPlainTextEdit* memRegions = nullptr;
};

// The names to store for the memo's lines: trailing blank lines dropped, inner ones replaced by
// "Region %d" with their region number.
std::vector<std::string> RegionNamesToStore(const std::vector<std::string>& lines);

} // namespace kestrova
