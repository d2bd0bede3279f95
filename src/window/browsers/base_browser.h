#pragma once
// TBaseBrowserForm: the contract of every browser pane beside the playlists. A pane is made by
// its kind's factory class (IBrowserClass: with default settings, interactively from the host's
// Add menu, or from its element of the desktop file), shows a caption and an icon, hands the
// items the operator picked to its host through OnInsertItems (always in mode 0: the receiver
// decides the placement), carries out list navigation commands and writes its element of the
// desktop file. The marker interfaces name the factory categories the kinds are registered
// under; TDummyObject separates groups of kinds in menus built from the category. GUI thread.

#include "core/contracts/factory.h"
#include "core/contracts/playlist.h"
#include "core/instance_object.h"
#include "core/xml.h"
#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace kestrova {

// Markers: a pane "supports" one when it derives from it.
class IBrowserForm {
public:
    KESTROVA_INTERFACE("{2E157EF2-D98D-4C5A-8C10-FD463B21C249}");
    virtual ~IBrowserForm() = default;
};
class IRecycleBinBrowser {
public:
    KESTROVA_INTERFACE("{1D4C9130-6BC7-44AE-88FB-612B06817EF1}");
    virtual ~IRecycleBinBrowser() = default;
};
class IDirectoryBrowserForm {
public:
    KESTROVA_INTERFACE("{C48BF3EC-7D3E-49E0-87E9-C0B58435AC9D}");
    virtual ~IDirectoryBrowserForm() = default;
};
class IDirectoryTreeBrowserForm {
public:
    KESTROVA_INTERFACE("{C349A942-09D4-4EC1-A030-9593EEF94BB3}");
    virtual ~IDirectoryTreeBrowserForm() = default;
};

// The icons of the kinds in the host's list of browser icons.
enum TBrowserImage : uint8_t {
    biRecycleBin = 0,
    biFolder = 1,
    biDocument = 2,
    biClock = 3,
    biDatabase = 4,
};

class TBaseBrowserForm;
using TBrowserInsertItems =
    std::function<void(TBaseBrowserForm& sender, const TRef<IPlaylist>& items, uint8_t mode)>;

class TBaseBrowserForm : public TBaseInstanceForm, public IBrowserForm {
    KESTROVA_FORM(TBaseBrowserForm)
public:
    // CustomCaption := caption; the browser options are read from "gui" / "Browser".
    TBaseBrowserForm(QWidget* owner, const std::string& caption, const TInstanceRef& instance);

    static std::string GetClassCategory() { return {}; }
    static uint8_t GetImageIndex() { return biDocument; }
    // Kinds that ask the operator for a target when added from the menu set this and declare
    // static TBaseBrowserForm* AskNewBrowser(QWidget* owner, const TInstanceRef& instance),
    // which answers null when the operator cancels.
    static constexpr bool kAsksForTarget = false;

    // The kind's answers, filled in by its factory class before the create handler runs.
    const std::string& ClassID() const { return m_classID; }
    const std::string& ClassDescription() const { return m_classDescription; }
    uint8_t ImageIndex() const { return m_imageIndex; }
    void SetClassInfo(std::string classID, std::string description, uint8_t imageIndex);

    const std::string& CustomCaption() const { return m_customCaption; }
    void SetCustomCaption(const std::string& value) { m_customCaption = value; }
    TBrowserOptions BrowserOptions() const { return m_browserOptions; }

    // CustomCaption, else the kind's display name.
    virtual std::string GetCaption();
    // The text of hints; the base answers GetCaption.
    virtual std::string GetDisplayCaption();
    // What the pane would hand over now; the base: a new empty playlist.
    virtual TRef<IPlaylist> GetItems();
    // Reads the content again; the base does nothing.
    virtual void Refresh() {}
    // A list navigation command (0 FOCUS ... 9 TOGGLE SELECT); the base does nothing.
    virtual void ExecuteNavigation(uint8_t command, const std::string& argument) {}
    // A new element named after the class ID, with "Caption" when a custom caption is set, and
    // the kind's target attribute when it has one.
    virtual XmlElement SaveToXML(const TRef<XmlDocument>& document);
    // Reads what the kind keeps in its element before the create handler runs ("Caption" is
    // read by the factory class); the base reads the target attribute.
    virtual void ReadFromXML(const XmlElement& element);

    // Hands GetItems to OnInsertItems in mode 0 when there is at least one item.
    void InsertItems();

    TBrowserInsertItems OnInsertItems;

protected:
    // The kind's one stored target ("Directory", "Filename"): written and read with its element.
    void SetTargetAttribute(const char* name, std::string* value) {
        m_targetName = name;
        m_targetValue = value;
    }

private:
    const char* m_targetName = nullptr;
    std::string* m_targetValue = nullptr;
    std::string m_customCaption;
    TBrowserOptions m_browserOptions;
    std::string m_classID;
    std::string m_classDescription;
    uint8_t m_imageIndex = biDocument;
};

// The factory interface of the kinds. Each call makes a pane without owner; the caller owns it.
class IBrowserClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{F3FAB9D8-70A3-4E7E-91B2-958717B8FAD5}");
    virtual TBaseBrowserForm* CreateBrowser(const TInstanceRef& instance) = 0;
    // Null when the operator cancelled the kind's question for a target.
    virtual TBaseBrowserForm* NewBrowser(const TInstanceRef& instance) = 0;
    virtual TBaseBrowserForm* CreateBrowserFromXML(const TInstanceRef& instance,
                                                   const XmlElement& xml) = 0;
    virtual uint8_t GetImageIndex() = 0;
};

class IDirectoryBrowserClass : public virtual IBrowserClass {
public:
    KESTROVA_INTERFACE("{1E8AEB3B-9F0B-492F-AB77-4FDD3D14A1B7}");
    virtual TBaseBrowserForm* CreateDirectoryBrowser(const TInstanceRef& instance,
                                                     const std::string& directory) = 0;
};

// A pane of kind T with caption, its kind's answers set; prepare runs before the create handler.
template <class T>
T* MakeBrowser(QWidget* owner, const std::string& caption, const TInstanceRef& instance,
               const std::function<void(T&)>& prepare = {}) {
    auto* form = new T(owner, caption, instance);
    form->SetClassInfo(TFormClassInfo<T>::ClassID(), TFormClassInfo<T>::Description(),
                       T::GetImageIndex());
    try {
        if (prepare)
            prepare(*form);
    } catch (...) {
        delete form;
        throw;
    }
    return RunFormCreate(form);
}

template <class T, class I = IBrowserClass>
class TBaseBrowserAdapter : public TFormClassAdapter<T, I> {
public:
    TBaseBrowserForm* CreateBrowser(const TInstanceRef& instance) override {
        return MakeBrowser<T>(nullptr, "", instance);
    }
    TBaseBrowserForm* NewBrowser(const TInstanceRef& instance) override {
        if constexpr (T::kAsksForTarget)
            return T::AskNewBrowser(nullptr, instance);
        else
            return CreateBrowser(instance);
    }
    TBaseBrowserForm* CreateBrowserFromXML(const TInstanceRef& instance,
                                           const XmlElement& xml) override {
        return MakeBrowser<T>(nullptr, xml.GetAttribute("Caption"), instance,
                              [&](T& form) { form.ReadFromXML(xml); });
    }
    uint8_t GetImageIndex() override { return T::GetImageIndex(); }
};

// Folder kinds: T has a member SetDirectory(const std::string&).
template <class T>
class TDirectoryBrowserAdapter : public TBaseBrowserAdapter<T, IDirectoryBrowserClass> {
public:
    TBaseBrowserForm* CreateDirectoryBrowser(const TInstanceRef& instance,
                                             const std::string& directory) override {
        return MakeBrowser<T>(nullptr, "", instance,
                              [&](T& form) { form.SetDirectory(directory); });
    }
};

template <class T> TRef<IFactoryClass> GetBrowserFactoryClass() {
    return TRef<IFactoryClass>(new TBaseBrowserAdapter<T>());
}
template <class T> TRef<IFactoryClass> GetDirectoryBrowserFactoryClass() {
    return TRef<IFactoryClass>(new TDirectoryBrowserAdapter<T>());
}

// The placeholder between groups of kinds; the host shows it as a menu separator.
class TDummyObject : public TInstanceObject {
    KESTROVA_CLASS(TDummyObject)
public:
    using TInstanceObject::TInstanceObject;
    static std::string GetClassID() { return "DummyObject"; }
};

} // namespace kestrova
