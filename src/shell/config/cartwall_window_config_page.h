#pragma once
// TCartwallWindowConfigPageForm: where the cart wall's window goes: inside the main window or a
// window of its own, its options in either place, and the monitor it is maximised on.

#include "gui/config/base_config_page_form.h"

#include <functional>

class QComboBox;
class QListWidget;
class QRadioButton;

namespace kestrova {

// The number of monitors the "Monitor" list offers: the screens Qt knows, unless a source was
// set (an empty source restores them).
int CartwallMonitorCount();
void SetCartwallMonitorCountSource(std::function<int()> source);

class TCartwallWindowConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TCartwallWindowConfigPageForm)
public:
    TCartwallWindowConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void SaveConfig() override;

    QRadioButton* rbEmbedded = nullptr;  // item 0 of the "OwnWindow" group
    QRadioButton* rbOwnWindow = nullptr; // item 1
    QListWidget* clbEmbeddedOptions = nullptr;
    QComboBox* cbMonitor = nullptr;
    QListWidget* clbWindowOptions = nullptr;
};

} // namespace kestrova
