#pragma once
// TBaseConfigPageForm: one page of the page tree of the configuration program (Live false) and
// of the control panel (Live true). The host builds its tree from the classes' page paths,
// creates the pages through CreatePage and saves with ApplyConfig followed by SaveConfig.

#include "gui/base_instance_form.h"

#include <string>
#include <vector>

class QWidget;

namespace kestrova {

class TBaseConfigPageForm;

// The category of the pages that the control panel lists (the configuration program's pages
// register under IConfigPageAdapter's own GUID).
inline constexpr TGUID kControlPanelPageCategory =
    TGUID::Parse("{68B41B3E-5643-45AB-B19F-68E96FC8EABF}");

class IConfigPageForm : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{7CD77EC5-869D-425E-8D5F-A995B5EDCD16}");
    virtual void ApplyConfig() = 0;
    virtual void SaveConfig() = 0;
};

class IConfigPageAdapter : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{71FD2D00-FE00-4AAD-BE2D-C061AB61F5F8}");
    // A new page; the caller owns it unless owner does.
    virtual TBaseConfigPageForm* CreatePage(QWidget* owner, const TInstanceRef& instance,
                                            bool live) = 0;
    virtual std::string GetPagePath() = 0;
};

class TBaseConfigPageForm : public TBaseInstanceForm, public IConfigPageForm {
    KESTROVA_FORM(TBaseConfigPageForm)
public:
    TBaseConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    // Class level: the page's place in the tree, levels separated by "\", each translated.
    static std::string GetPagePath() { return {}; }

    // Overrides call the inherited one first.
    void ApplyConfig() override {}
    void SaveConfig() override {}

    int32_t AddRef() override { return 1; } // the page's lifetime belongs to Qt
    int32_t Release() override { return 1; }

    bool Live() const { return m_live; }

    QWidget* pnlMain = nullptr;

private:
    bool m_live;
};

template <class T>
class TConfigPageFormAdapter : public TFormClassAdapter<T, IConfigPageAdapter> {
public:
    TBaseConfigPageForm* CreatePage(QWidget* owner, const TInstanceRef& instance,
                                    bool live) override {
        return RunFormCreate(new T(owner, instance, live));
    }
    std::string GetPagePath() override { return T::GetPagePath(); }
};

template <class T> TRef<IFactoryClass> GetConfigPageFactoryClass() {
    return TRef<IFactoryClass>(new TConfigPageFormAdapter<T>());
}

// The levels of a page path ("Miscellaneous\Passwords" -> "Miscellaneous", "Passwords").
std::vector<std::string> SplitPagePath(const std::string& path);

} // namespace kestrova
