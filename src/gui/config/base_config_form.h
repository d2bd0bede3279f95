#pragma once
// TBaseConfigForm: the dialog that edits one configured object (a remote, an encoder
// connection, an action, a tool window ...). Subclasses fill pnlMain and answer LoadConfig,
// SaveConfig and ValidateConfig. OK validates and saves; Apply validates and saves inside the
// object's update bracket, so observers hear one change; Cancel writes nothing more. Embedded,
// the form sits inside another window without its buttons and frame.
//
// Form classes register under IConfigFormAdapter's GUID; FindConfigFormAdapter picks, for an
// object, the class that answers SupportsObject highest (the earlier one on a tie).

#include "gui/base_instance_form.h"

class QDialogButtonBox;
class QPushButton;
class QWidget;

namespace kestrova {

class TBaseConfigForm;

class IConfigForm : public virtual IInterface {
public:
    KESTROVA_INTERFACE("{AADEF5EE-DD1D-4BAD-B1D4-ECD6A4B18960}");
    virtual bool GetEmbedded() = 0;
    virtual void SetEmbedded(bool value) = 0;
    virtual void ApplyConfig() = 0;
};

class IConfigFormAdapter : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{13D2D4D6-1681-4179-BFF6-A5AE1C0BAEF7}");
    virtual int32_t SupportsObject(const TRef<IInterface>& configObject) = 0;
    // ConfigureNew of the class when isNew, else Configure.
    virtual bool Configure(const TInstanceRef& instance, const TRef<IInterface>& configObject,
                           bool isNew, void* data) = 0;
    // A new form, embedded; the caller places and owns it unless owner does.
    virtual TBaseConfigForm* CreateEmbedded(QWidget* owner, const TInstanceRef& instance,
                                            const TRef<IInterface>& configObject, void* data) = 0;
};

// A form class as a value, so that class-level operations can reach the class they were called
// for (what a class method's Self is elsewhere).
struct TConfigFormClass {
    using TCreate = TBaseConfigForm* (*)(QWidget*, const TInstanceRef&, const TRef<IInterface>&,
                                         void*);
    using TConfigure = bool (*)(const TConfigFormClass&, const TInstanceRef&,
                                const TRef<IInterface>&, void*);
    TCreate Create;       // constructs the form and runs its create handler
    TConfigure Configure; // the class's Configure
};

class TBaseConfigForm : public TBaseInstanceForm, public IConfigForm {
    KESTROVA_FORM(TBaseConfigForm)
public:
    TBaseConfigForm(QWidget* owner, const TInstanceRef& instance,
                    const TRef<IInterface>& configObject, void* data);
    ~TBaseConfigForm() override;

    void FormCreate() override;

    virtual void LoadConfig() {}
    virtual void SaveConfig() {}
    // Clearing accept keeps the dialog open and unchanged.
    virtual void ValidateConfig(bool& accept) {}

    // Class level: how well the class edits the object (0: not at all; more special forms
    // answer higher).
    static int32_t SupportsObject(const TRef<IInterface>&) { return 0; }
    // Class level: the object is about to be added; the base configures it as any other.
    static bool ConfigureNew(const TConfigFormClass& self, const TInstanceRef& instance,
                             const TRef<IInterface>& configObject, void* data);
    // Class level: shows a form of the class modally; true when it closed with OK.
    static bool Configure(const TConfigFormClass& self, const TInstanceRef& instance,
                          const TRef<IInterface>& configObject, void* data);
    // Class level: the form constructor the adapter calls; subclasses whose constructor takes
    // other arguments shadow it.
    template <class T>
    static T* NewForm(QWidget* owner, const TInstanceRef& instance,
                      const TRef<IInterface>& configObject, void* data) {
        return new T(owner, instance, configObject, data);
    }

    // IConfigForm
    bool GetEmbedded() override { return m_embedded; }
    void SetEmbedded(bool value) override;
    void ApplyConfig() override;

    // IInterface: the form's lifetime belongs to Qt, not to references.
    int32_t AddRef() override { return 1; }
    int32_t Release() override { return 1; }

    const TRef<IInterface>& ConfigObject() const { return m_configObject; }
    void* Data() const { return m_data; }

    QWidget* pnlMain = nullptr;
    QDialogButtonBox* pnlButtons = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnApply = nullptr;

protected:
    void btnOkClick();
    void btnApplyClick();

private:
    TRef<IInterface> m_configObject;
    void* m_data;
    bool m_embedded = false;
};

template <class T> TBaseConfigForm* CreateConfigFormOf(QWidget* owner, const TInstanceRef& instance,
                                                       const TRef<IInterface>& configObject,
                                                       void* data) {
    return RunFormCreate(T::template NewForm<T>(owner, instance, configObject, data));
}

template <class T> const TConfigFormClass& ConfigFormClassOf() {
    static const TConfigFormClass formClass{&CreateConfigFormOf<T>, &T::Configure};
    return formClass;
}

template <class T>
class TConfigFormAdapter : public TFormClassAdapter<T, IConfigFormAdapter> {
public:
    int32_t SupportsObject(const TRef<IInterface>& configObject) override {
        return T::SupportsObject(configObject);
    }
    bool Configure(const TInstanceRef& instance, const TRef<IInterface>& configObject, bool isNew,
                   void* data) override {
        const TConfigFormClass& self = ConfigFormClassOf<T>();
        return isNew ? T::ConfigureNew(self, instance, configObject, data)
                     : T::Configure(self, instance, configObject, data);
    }
    TBaseConfigForm* CreateEmbedded(QWidget* owner, const TInstanceRef& instance,
                                    const TRef<IInterface>& configObject, void* data) override {
        TBaseConfigForm* form = CreateConfigFormOf<T>(owner, instance, configObject, data);
        form->SetEmbedded(true);
        return form;
    }
};

template <class T> TRef<IFactoryClass> GetConfigFormFactoryClass() {
    return TRef<IFactoryClass>(new TConfigFormAdapter<T>());
}

// The class that edits the object best, or null when none answers above 0.
TRef<IConfigFormAdapter> FindConfigFormAdapter(const TInstanceRef& instance,
                                               const TRef<IInterface>& configObject);
// Opens the object's form; true for a nil object and for one no form supports, else true when
// the form closed with OK.
bool ConfigureObject(const TInstanceRef& instance, const TRef<IInterface>& configObject);

} // namespace kestrova
