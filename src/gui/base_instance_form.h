#pragma once
// TBaseInstanceForm: every window bound to an application instance. It keeps the instance,
// hears bus messages in the GUI thread through its own queue, and describes its class to the
// factory through TBaseInstanceFormAdapter<T>. A form is a modal or modeless window, or an
// embedded frame (EmbedIn).
//
// Class-level answers are static members a form class shadows; a class that shadows none is
// registered under its class name, given by KESTROVA_FORM(TName) in its body.

#include "core/base_message.h"
#include "core/contracts/main_window_class.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"

#include <QDialog>

namespace kestrova {

class TMessageQueue;

#define KESTROVA_FORM(name)                                                                      \
public:                                                                                          \
    static constexpr const char* kFormClassName = #name;                                         \
                                                                                                 \
private:

class TBaseInstanceForm : public QDialog {
    KESTROVA_FORM(TBaseInstanceForm)
public:
    // GUI thread. The form is not usable until FormCreate has run (the adapter runs it).
    TBaseInstanceForm(QWidget* owner, const TInstanceRef& instance);
    // Closes the queue first, so nothing is delivered to a form being torn down.
    ~TBaseInstanceForm() override;

    // Every create handler calls its base's first.
    virtual void FormCreate();
    // GUI thread: a message the form's queue received.
    virtual void HandleMessage(const TMessageRef& iMessage) {}

    // Class-level answers; the defaults are filled in with the class name by the adapter.
    static std::string GetClassID() { return {}; }
    static std::string GetClassDescription() { return {}; }
    static std::string GetClassCategory() { return {}; }
    static int32_t GetClassPriority() { return 0; }
    static std::string GetClassTypeDescription() { return {}; }

    // Makes the form a frame inside parent instead of a window of its own.
    void EmbedIn(QWidget* parent);

    const TInstanceRef& Instance() const { return m_instance; }
    TMessageQueue* MessageQueue() const { return m_messageQueue; }

protected:
    // An embedded form is a frame, not a dialog: Esc goes on to the window around it instead
    // of hiding the frame.
    void keyPressEvent(QKeyEvent* event) override;

private:
    TInstanceRef m_instance;
    TMessageQueue* m_messageQueue = nullptr;
};

class IInstanceFormClass : public virtual IFactoryClass {
public:
    KESTROVA_INTERFACE("{2EAAB531-1382-4810-9C6B-7286EE00F08F}");
    // A new form, its create handler run; the caller owns it unless owner does.
    virtual TBaseInstanceForm* CreateForm(QWidget* owner, const TInstanceRef& instance) = 0;
};

// The class-level answers of a form class, with the defaults its name gives.
template <class T> struct TFormClassInfo {
    static std::string ClassID() {
        if (&T::GetClassID == &TBaseInstanceForm::GetClassID)
            return T::kFormClassName;
        return T::GetClassID();
    }
    static std::string Description() {
        if (&T::GetClassDescription == &TBaseInstanceForm::GetClassDescription)
            return T::kFormClassName;
        return T::GetClassDescription();
    }
    static std::string TypeDescription() {
        if (&T::GetClassTypeDescription == &TBaseInstanceForm::GetClassTypeDescription)
            return Format(_("Unknown (%s)"), T::kFormClassName);
        return T::GetClassTypeDescription();
    }
};

// Raises "Use CreateForm." for the factory's plain creation.
[[noreturn]] void RaiseUseCreateForm();

// The factory answers every form class gives through its class-level members; I is the factory
// interface of the form family.
template <class T, class I> class TFormClassAdapter : public TRefCounted, public virtual I {
public:
    std::string GetClassID() override { return TFormClassInfo<T>::ClassID(); }
    std::string GetClassDescription() override { return TFormClassInfo<T>::Description(); }
    std::string GetClassTypeDescription() override { return TFormClassInfo<T>::TypeDescription(); }
    std::string GetClassCategory() override { return T::GetClassCategory(); }
    int32_t GetClassPriority() override { return T::GetClassPriority(); }
    void InitializeClass(const TInstanceRef&) override {}
    TRef<IInterface> CreateInstance(const TInstanceRef&) override { RaiseUseCreateForm(); }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef&,
                                                  const TVariantArray&) override {
        RaiseUseCreateForm();
    }
};

// Runs the create handler of a newly constructed form (after construction, so the most derived
// handler runs); a failing handler frees the form.
template <class F> F* RunFormCreate(F* form) {
    try {
        form->FormCreate();
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

template <class T>
class TBaseInstanceFormAdapter : public TFormClassAdapter<T, IInstanceFormClass> {
public:
    TBaseInstanceForm* CreateForm(QWidget* owner, const TInstanceRef& instance) override {
        return RunFormCreate(new T(owner, instance));
    }
};

// The factory class of a form class (what GetFactoryClass answers for it).
template <class T> TRef<IFactoryClass> GetFormFactoryClass() {
    return TRef<IFactoryClass>(new TBaseInstanceFormAdapter<T>());
}

} // namespace kestrova
