#pragma once
// TBaseActionConfigForm: the dialog of any action: its title, whether its texts expand
// variables, its time offset (a time of day with the direction) and its target playlist. The
// forms of the action kinds add a tab of their own parameters in front of "Options".

#include "core/contracts/action.h"
#include "gui/config/base_config_form.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QTimeEdit;

namespace kestrova {

class TBaseActionConfigForm : public TBaseConfigForm {
    KESTROVA_FORM(TBaseActionConfigForm)
public:
    TBaseActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                          const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;

    TRef<IAction> Action() const { return Supports<IAction>(ConfigObject()); }

    QTabWidget* pcMain = nullptr;
    QWidget* tsOptions = nullptr;
    QLineEdit* edTitle = nullptr;
    QCheckBox* cbUseVariables = nullptr;
    QTimeEdit* dtkTimeOffset = nullptr;
    QRadioButton* rbTimeOffsetForward = nullptr;
    QRadioButton* rbTimeOffsetBackward = nullptr;
    QComboBox* cbPlaylist = nullptr;

protected:
    // The layout of the kind's own tab (named name, captioned caption), made the first and
    // current tab on first use.
    QFormLayout* ParameterLayout(const char* name, const std::string& caption);

private:
    int32_t PlaylistCount() const;

    QWidget* m_parameters = nullptr;
};

} // namespace kestrova
