#pragma once
// TCartwallGeneralConfigPageForm: the cart wall's size, its players' EOF warning, display mode,
// click command and time formats, and the cart set loaded at start. The size decides the audio
// device nodes of the cart wall: one common output and PFL, and one output and PFL per pad,
// which the audio devices page offers for assignment.

#include "gui/config/base_config_page_form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace kestrova {

class TCartwallGeneralConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TCartwallGeneralConfigPageForm)
public:
    TCartwallGeneralConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void SaveConfig() override;

    QCheckBox* cbEnabled = nullptr;
    QSpinBox* udPlayerCountX = nullptr;
    QSpinBox* udPlayerCountY = nullptr;
    QSpinBox* udEOFWarning = nullptr;
    QLineEdit* edDefaultSet = nullptr;
    QPushButton* btnDefaultSet = nullptr;
    QComboBox* cbDisplayMode = nullptr;
    QComboBox* cbClickCommand = nullptr;
    QLineEdit* edTimeFormatRemain = nullptr;
    QLineEdit* edTimeFormatElapsed = nullptr;
    QLineEdit* edTimeFormatRamp = nullptr;

private:
    // Tells the engine information the number of cart players and rebuilds the cart wall's
    // device nodes.
    void UpdateCartPlayerNodes();
    void btnDefaultSetClick();
};

} // namespace kestrova
