#pragma once
// TBaseToolWindowConfigForm: the base of the tool windows' settings dialogs (position, automatic
// hiding, remote ID, border). It edits the live window; the values reach the configuration when
// the tool window list is saved. Subclasses add pages to pcMain for their own settings.

#include "gui/config/base_config_form.h"
#include "gui/toolwindows/base_tool_window_form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace kestrova {

class TBaseToolWindowConfigForm : public TBaseConfigForm {
    KESTROVA_FORM(TBaseToolWindowConfigForm)
public:
    TBaseToolWindowConfigForm(QWidget* owner, const TInstanceRef& instance,
                              TBaseToolWindowForm* toolWindow);

    void FormCreate() override;
    void LoadConfig() override;
    void SaveConfig() override;

    // Class level: priority when the object is a tool window wrapper whose window is a W.
    template <class W>
    static int32_t SupportsToolWindow(const TRef<IInterface>& configObject, int32_t priority);
    static int32_t SupportsObject(const TRef<IInterface>& configObject);
    // The dialog is made for the wrapped window, not for the wrapper.
    template <class T>
    static T* NewForm(QWidget* owner, const TInstanceRef& instance,
                      const TRef<IInterface>& configObject, void*) {
        return new T(owner, instance, WindowOf(configObject));
    }

    TBaseToolWindowForm* ToolWindow() const { return m_toolWindow; }
    TColor SwatchColor() const { return m_swatchColor; }
    void SetSwatchColor(TColor value);

    QTabWidget* pcMain = nullptr;
    QWidget* tsAdvanced = nullptr;
    QGroupBox* gbPosition = nullptr;
    QComboBox* cbAlign = nullptr;
    QCheckBox* cbAutoHide = nullptr;
    QGroupBox* gbRemoteControl = nullptr;
    QLineEdit* edRemoteID = nullptr;
    QGroupBox* gbBorder = nullptr;
    QLineEdit* edBorderWidth = nullptr;
    QSpinBox* udBorderWidth = nullptr;
    QFrame* shBorderColor = nullptr;
    QPushButton* btnSelectBorderColor = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static TBaseToolWindowForm* WindowOf(const TRef<IInterface>& configObject);
    void btnSelectBorderColorClick();
    void edBorderWidthEnter();

    TBaseToolWindowForm* m_toolWindow;
    TColor m_swatchColor = 0;
};

// Alignment of text inside tool windows: 0 "Left", 1 "Right", 2 "Center".
std::string AlignmentToText(int32_t alignment);
// The alignment whose text equals text exactly (case-sensitive), else defaultValue.
int32_t TextToAlignment(const std::string& text, int32_t defaultValue);

} // namespace kestrova

#include "gui/toolwindows/tool_window_wrapper.h"

namespace kestrova {

template <class W>
int32_t TBaseToolWindowConfigForm::SupportsToolWindow(const TRef<IInterface>& configObject,
                                                      int32_t priority) {
    TRef<IToolWindowWrapper> wrapper = Supports<IToolWindowWrapper>(configObject);
    return wrapper && dynamic_cast<W*>(wrapper->GetToolWindow()) ? priority : 0;
}

} // namespace kestrova
