#pragma once
// TBaseToolWindowForm: the small panels the playout window stacks at its top or bottom edge
// (clocks, countdowns, buttons, texts ...). The window draws its border colour in a margin of
// BorderWidth pixels around pnlMain, may hide itself while it has nothing to show (option 1)
// and takes remote commands addressed to its RemoteID (option 2): an "EXECUTE" command line that
// starts with the ID and a blank reaches ExecuteCommand with the rest.
//
// Windows are made through their class value (CreateToolWindow<T>), so that each knows the
// class-level answers of its own class.

#include "core/contracts/configuration.h"
#include "core/guid.h"
#include "gui/base_instance_form.h"

#include <functional>

class QPaintEvent;

namespace kestrova {

class IRemoteController;
class TBaseToolWindowConfigForm;
class TBaseToolWindowForm;

// The option bits a tool window class answers.
inline constexpr int32_t kToolWindowAutoHide = 1;
inline constexpr int32_t kToolWindowRemoteID = 2;

enum TToolWindowAlign { twaTop, twaBottom };

// A tool window class as a value.
struct TToolWindowClass {
    TBaseToolWindowForm* (*Create)(QWidget* owner, const TInstanceRef& instance);
    std::string (*ClassID)();
    std::string (*Description)();
    int32_t (*Options)();
};

class TBaseToolWindowForm : public TBaseInstanceForm {
    KESTROVA_FORM(TBaseToolWindowForm)
public:
    TBaseToolWindowForm(QWidget* owner, const TInstanceRef& instance);
    ~TBaseToolWindowForm() override;

    // Makes the window's queue observe the remote controller.
    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // A remote command addressed to this window.
    virtual void ExecuteCommand(const std::string& command) {}
    // Sets the margin between the window's edge and pnlMain.
    virtual void SetBorderWidth(int32_t value);
    virtual std::string GetCaption();
    // Class level: kToolWindowAutoHide | kToolWindowRemoteID as the class supports them.
    static int32_t GetToolWindowOptions() { return 0; }
    virtual int32_t GetPreferredHeight() { return height(); }
    // The settings dialog of this window; the caller owns it unless owner does.
    virtual TBaseToolWindowConfigForm* CreateConfigForm(QWidget* owner);
    virtual void LoadConfig(const std::string& category, const std::string& section);
    virtual void SaveConfig(const std::string& category, const std::string& section);

    // Asks the host for the window of a module.
    void RequestModule(const TGUID& iid);
    std::function<void(TBaseToolWindowForm*, const TGUID&)> OnRequestModule;

    const TToolWindowClass& WindowClass() const { return *m_windowClass; }
    void SetWindowClass(const TToolWindowClass& windowClass) { m_windowClass = &windowClass; }
    int32_t ToolWindowOptions() const { return m_windowClass->Options(); }

    bool WindowShown = false;
    bool AutoHide = false;
    std::string RemoteID;
    int32_t BorderWidth() const { return m_borderWidth; }
    TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(TColor value);
    TToolWindowAlign Align() const { return m_align; }
    void SetAlign(TToolWindowAlign value) { m_align = value; }

    QWidget* pnlMain = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TToolWindowClass* m_windowClass;
    TRef<IRemoteController> m_remoteController;
    int32_t m_borderWidth = 0;
    TColor m_borderColor = 0;
    TToolWindowAlign m_align = twaTop;
};

template <class T> T* CreateToolWindow(QWidget* owner, const TInstanceRef& instance);

template <class T> const TToolWindowClass& ToolWindowClassOf() {
    static const TToolWindowClass windowClass{
        [](QWidget* owner, const TInstanceRef& instance) -> TBaseToolWindowForm* {
            return CreateToolWindow<T>(owner, instance);
        },
        &TFormClassInfo<T>::ClassID, &TFormClassInfo<T>::Description, &T::GetToolWindowOptions};
    return windowClass;
}

template <class T> T* CreateToolWindow(QWidget* owner, const TInstanceRef& instance) {
    T* window = new T(owner, instance);
    window->SetWindowClass(ToolWindowClassOf<T>());
    return RunFormCreate(window);
}

} // namespace kestrova
