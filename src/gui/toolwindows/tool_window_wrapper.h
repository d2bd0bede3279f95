#pragma once
// The configured object that owns one tool window, the factory adapter that makes tool window
// classes creatable as configured objects, and the list of the configured tool windows
// (category "screenobjects", sections "ScreenObject%d"). A wrapper's stored "Type" is its
// window's class ID.

#include "core/config_object.h"
#include "core/config_object_list.h"
#include "gui/toolwindows/base_tool_window_form.h"

namespace kestrova {

class IToolWindowWrapper : public virtual IConfigObject {
public:
    KESTROVA_INTERFACE("{044C6005-9F54-4E4A-9B4C-9D1E35CD09AB}");
    virtual TBaseToolWindowForm* GetToolWindow() = 0;
};

class TToolWindowWrapper : public TConfigObject, public virtual IToolWindowWrapper {
    KESTROVA_CLASS(TToolWindowWrapper)
public:
    TToolWindowWrapper(const TInstanceRef& instance, const TToolWindowClass& windowClass);
    ~TToolWindowWrapper() override;

    TBaseToolWindowForm* GetToolWindow() override { return m_toolWindow; }
    std::string GetObjectClassID() override { return m_windowClass.ClassID(); }

protected:
    std::string DoGetCaption() override;
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    const TToolWindowClass& m_windowClass;
    TBaseToolWindowForm* m_toolWindow;
};

// Raises "Not implemented." for creation with parameters.
[[noreturn]] void RaiseNotImplemented();

template <class T>
class TToolWindowAdapter : public TBaseInstanceFormAdapter<T> {
public:
    TRef<IInterface> CreateInstance(const TInstanceRef& instance) override {
        return TRef<IInterface>(static_cast<IToolWindowWrapper*>(
            New<TToolWindowWrapper>(instance, ToolWindowClassOf<T>()).get()));
    }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef&,
                                                  const TVariantArray&) override {
        RaiseNotImplemented();
    }
};

template <class T> TRef<IFactoryClass> GetToolWindowFactoryClass() {
    return TRef<IFactoryClass>(new TToolWindowAdapter<T>());
}

class TToolWindowList : public TConfigObjectList {
    KESTROVA_CLASS(TToolWindowList)
public:
    using TConfigObjectList::TConfigObjectList;
    TGUID ClassItemGUID() const override { return IToolWindowWrapper::IID; }
    TRef<IBaseList> CreateEmpty() override;
    // Loads or saves the sections "ScreenObject%d" of the category "screenobjects".
    void LoadToolWindows() { LoadConfig(ccScreenObjects, "ScreenObject%d"); }
    void SaveToolWindows() { SaveConfig(ccScreenObjects, "ScreenObject%d"); }
};

} // namespace kestrova
