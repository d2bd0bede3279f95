#pragma once
// TCartwallOptionsConfigPageForm: the option sets of the cart wall and its players (section
// "Cartwall"). Each set is written only for the members its list shows.

#include "gui/config/base_config_page_form.h"

class QListWidget;

namespace kestrova {

class TCartwallOptionsConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TCartwallOptionsConfigPageForm)
public:
    TCartwallOptionsConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void SaveConfig() override;

    QListWidget* clbCartwallOptions = nullptr;
    QListWidget* clbCartwallControlOptions = nullptr;
    QListWidget* clbPlayerOptions = nullptr;
    QListWidget* clbPlayerButtons = nullptr;
    QListWidget* clbProgressBarOptions = nullptr;
    QListWidget* clbWaveformOptions = nullptr;
    QListWidget* clbPeakmeterOptions = nullptr;
};

} // namespace kestrova
