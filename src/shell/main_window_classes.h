#pragma once
// The run modes of the application shell: one main-window class per mode, each running its start
// sequence around its main form. A mode's main form is made by a creator that the library
// building the form fills; until then the mode's class is not made known by name, so the start-up
// reports the mode as not available.
//
// Process-wide GUI state, GUI thread only: the GUI instance reference of the playout-type modes,
// the designer flag, and the instance references of the configuration program and the tag
// editor. Each is set by its mode's Run and cleared when Run returns, also by an exception.

#include "core/base_main_window_class.h"
#include "core/kestrova_instance.h"

#include <functional>

class QWidget;

namespace kestrova {

// The forms a mode shows as its main form.
enum TMainFormKind { mfAuto, mfLayout, mfConfig, mfTag };

// Makes the main form, which takes its instance from its mode's reference below; the caller owns it.
using TMainFormCreator = std::function<QWidget*()>;

// Fills (or, with an empty creator, empties) the creator of a main form, and makes the classes of
// the modes showing it known by name (or forgets them).
void SetMainFormCreator(TMainFormKind kind, TMainFormCreator creator);
bool HasMainFormCreator(TMainFormKind kind);
TMainFormCreator MainFormCreator(TMainFormKind kind);

TRef<IKestrovaInstance> GetGuiInstance();
bool GetDesignerFlag();
TInstanceRef GetConfigModeInstance();
TInstanceRef GetTagModeInstance();

// Runs the main form as the application's main window: shows it, runs the event loop until it
// closes, and frees it (unless it freed itself). afterShow runs once it is shown.
void RunMainForm(QWidget* form, const std::function<void()>& afterShow = {});

class TBasePlayoutMainWindowClass : public TBaseMainWindowClass {
public:
    // The playout start sequence: the single-instance check, the splash, the playout mode, the
    // log interfaces, remotes and databases, then the main form until it closes.
    void Run(const TInstanceRef& iInstance) override;
    virtual QWidget* CreateMainForm() = 0;
};

class TPlayoutMainWindowClass : public TBasePlayoutMainWindowClass {
public:
    static constexpr const char* kClassName = "TPlayoutMainWindowClass";
    std::string GetClassID() override { return kModePlayout; }
    QWidget* CreateMainForm() override;
};

class TLayoutMainWindowClass : public TBasePlayoutMainWindowClass {
public:
    static constexpr const char* kClassName = "TLayoutMainWindowClass";
    std::string GetClassID() override { return kModeLayout; }
    // Sets the designer flag off, then makes the layout main form.
    QWidget* CreateMainForm() override;
};

class TDesignerMainWindowClass : public TBasePlayoutMainWindowClass {
public:
    static constexpr const char* kClassName = "TDesignerMainWindowClass";
    std::string GetClassID() override { return kModeDesigner; }
    // Sets the designer flag on, then makes the layout main form.
    QWidget* CreateMainForm() override;
};

class TConfigMainWindowClass : public TBaseMainWindowClass {
public:
    static constexpr const char* kClassName = "TConfigMainWindowClass";
    std::string GetClassID() override { return kModeConfig; }
    // Starts nothing of the instance: only the configuration form until it closes.
    void Run(const TInstanceRef& iInstance) override;

protected:
    virtual QWidget* CreateMainForm();
};

class TTagMainWindowClass : public TBaseMainWindowClass {
public:
    static constexpr const char* kClassName = "TTagMainWindowClass";
    std::string GetClassID() override { return kModeTag; }
    // The remotes only with goRemotesForTagging, the databases always, then the tag editor.
    void Run(const TInstanceRef& iInstance) override;

protected:
    virtual QWidget* CreateMainForm();
};

} // namespace kestrova
