/*
 * Runs each mode of the application around one main window. Creators stored per kind of form
 * decide which main-window classes are known by name. A mode's Run first stores the instance in
 * its global reference, because creators take no arguments and the form has to fetch the instance
 * itself. It then starts the parts of the instance the mode needs, makes the form through
 * CreateMainForm and hands it to RunMainForm. That call blocks in a local event loop until the
 * form is hidden or destroyed, after which scope objects undo the references and the splash.
 */
#include "shell/main_window_classes.h"

#include "core/contracts/database.h"
#include "core/contracts/log_interface.h"
#include "core/contracts/logger.h"
#include "core/contracts/multi_instance_module.h"
#include "core/contracts/remote_controller.h"
#include "core/exceptions.h"
#include "core/interface_cast.h"
#include "core/known_classes.h"
#include "core/module_lookup.h"
#include "core/translate.h"
#include "gui/application_setup.h"
#include "gui/icons/png_store.h"
#include "gui/qt_text.h"
#include "shell/main_form.h"
#include "shell/single_instance.h"
#include "shell/splash.h"
#include "shell/termination_signals.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <utility>

namespace kestrova {

namespace {

// Indexed directly by TMainFormKind, so the size must match the number of enumerators and their
// values must run from 0 without gaps.
std::array<TMainFormCreator, 4> g_mainFormCreators;
TRef<IKestrovaInstance> g_guiInstance;
// Tells the layout and designer modes apart, since both use the creator stored under mfLayout.
bool g_designerFlag = false;
TInstanceRef g_configModeInstance;
TInstanceRef g_tagModeInstance;

// Clears a mode's reference when Run leaves, also by an exception.
template <class T> class TReferenceScope {
public:
    TReferenceScope(TRef<T>& reference, TRef<T> value) : m_reference(reference) {
        m_reference = std::move(value);
    }
    ~TReferenceScope() { m_reference.Reset(); }
    TReferenceScope(const TReferenceScope&) = delete;
    TReferenceScope& operator=(const TReferenceScope&) = delete;

private:
    TRef<T>& m_reference;
};

// Ends the main form's event loop once the form is closed (hidden by the program, not minimised
// by the window system) or freed.
class TMainFormCloseWatch final : public QObject {
public:
    TMainFormCloseWatch(QWidget* form, QEventLoop& loop) : m_loop(loop) {
        form->installEventFilter(this);
        // A form that is destroyed without a hide event would otherwise leave the loop waiting
        // forever.
        connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous())
            m_loop.quit();
        // The event is only observed; false lets the form still handle it.
        return false;
    }

private:
    QEventLoop& m_loop;
};

std::vector<const char*> ClassNamesOf(TMainFormKind kind) {
    switch (kind) {
    case mfAuto: return {TPlayoutMainWindowClass::kClassName};
    // One form serves two modes, so filling or emptying the mfLayout creator adds or removes both
    // class names.
    case mfLayout: return {TLayoutMainWindowClass::kClassName, TDesignerMainWindowClass::kClassName};
    case mfConfig: return {TConfigMainWindowClass::kClassName};
    case mfTag: return {TTagMainWindowClass::kClassName};
    }
    return {};
}

TRef<IFactoryClass> MakeMainWindowClass(const std::string& name) {
    if (name == TPlayoutMainWindowClass::kClassName)
        return TRef<IFactoryClass>(new TPlayoutMainWindowClass());
    if (name == TLayoutMainWindowClass::kClassName)
        return TRef<IFactoryClass>(new TLayoutMainWindowClass());
    if (name == TDesignerMainWindowClass::kClassName)
        return TRef<IFactoryClass>(new TDesignerMainWindowClass());
    if (name == TConfigMainWindowClass::kClassName)
        return TRef<IFactoryClass>(new TConfigMainWindowClass());
    // Every name not compared above ends here, so a further class needs its own test before this
    // line, or it would be made as the tag editor's class.
    return TRef<IFactoryClass>(new TTagMainWindowClass());
}

// An empty creator and a creator that returns null raise the same error, so callers get a form
// they can use without a null test. Ownership passes on to RunMainForm, which deletes it.
QWidget* CreateWithCreator(TMainFormKind kind) {
    const TMainFormCreator& creator = g_mainFormCreators[kind];
    if (!creator)
        throw Exception(_("The main form of this mode is not available."));
    QWidget* form = creator();
    if (!form)
        throw Exception(_("The main form of this mode is not available."));
    return form;
}

void SetApplicationLook(const std::string& title, const char* iconName) {
    SetApplicationTitle(title);
    // With a null icon name the application keeps the window icon it has; the playout-type modes
    // use this.
    if (!iconName)
        return;
    const QImage& icon = GetImage(iconName, -1, false, false);
    if (!icon.isNull())
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
}

} // namespace

void SetMainFormCreator(TMainFormKind kind, TMainFormCreator creator) {
    // Must be read before the move below, which leaves creator in an unspecified state.
    const bool filled = static_cast<bool>(creator);
    g_mainFormCreators[kind] = std::move(creator);
    for (const char* name : ClassNamesOf(kind)) {
        if (filled) {
            const std::string className = name;
            TKnownClasses::Add(className, [className] { return MakeMainWindowClass(className); });
        } else {
            TKnownClasses::Remove(name);
        }
    }
}

bool HasMainFormCreator(TMainFormKind kind) { return static_cast<bool>(g_mainFormCreators[kind]); }
TMainFormCreator MainFormCreator(TMainFormKind kind) { return g_mainFormCreators[kind]; }

TRef<IKestrovaInstance> GetGuiInstance() { return g_guiInstance; }
bool GetDesignerFlag() { return g_designerFlag; }
TInstanceRef GetConfigModeInstance() { return g_configModeInstance; }
TInstanceRef GetTagModeInstance() { return g_tagModeInstance; }

void RunMainForm(QWidget* form, const std::function<void()>& afterShow) {
    // Becomes null if the form deletes itself during the loop, so the delete at the end then does
    // nothing instead of freeing it twice.
    QPointer<QWidget> guarded = form;
    QEventLoop loop;
    {
        // The inner block ends the watch before the form is deleted, so the filter does not see
        // the events of that deletion.
        TMainFormCloseWatch watch(form, loop);
        form->show();
        if (afterShow)
            afterShow();
        // The form may already have been closed or freed by afterShow. The quit sent then came
        // before exec, which does not remember it, so entering the loop now would wait for a close
        // that has already happened.
        if (guarded && guarded->isVisible())
            loop.exec();
    }
    delete guarded.data();
}

void TBasePlayoutMainWindowClass::Run(const TInstanceRef& iInstance) {
    // Declared first and so destroyed last: the GUI instance stays available while the splash is
    // freed and the form is deleted.
    TReferenceScope<IKestrovaInstance> scope(g_guiInstance,
                                             SupportsOrRaise<IKestrovaInstance>(iInstance));
    // The check is left out only when goOnlyOneInstance is not set and a multi-instance module is
    // found. With the option set, the module makes no difference.
    const bool checkSingle = iInstance->GetOptions().Contains(goOnlyOneInstance) ||
                             !FindModule(iInstance, IMultiInstanceModule::IID, false);
    // Leaves before the splash, log interfaces, remotes and databases, so a second copy activates
    // none of them.
    if (checkSingle && RaiseRunningCopy(iInstance))
        return;
    SetApplicationLook("Kestrova", nullptr);
    // A splash still shown when the sequence ends (by an error, or before its timer fired) goes
    // with it.
    struct TSplashScope {
        ~TSplashScope() { FreeSplash(); }
    } splashScope;
    // Shown ahead of the steps below so that it can display the status entries they log.
    if (iInstance->GetOptions().Contains(goSplashScreen))
        ShowSplash(iInstance);
    iInstance->SetPlayoutMode(true);
    iInstance->GetLogger()->GetLogInterfaces()->SetActive(true);
    iInstance->GetRemoteController()->SetActive(true);
    iInstance->GetDatabases()->ConnectAllSync();
    // A session that ends, or Ctrl+C in the terminal, closes the main window without its
    // questions, so that everything is torn down in order and the program exits normally. The
    // request is handled from the event loop, which first runs once the form exists.
    QPointer<QWidget> form;
    // Declared after form, whose reference the handler captures, so it is destroyed before form
    // is. While form is still null both branches are skipped.
    TTerminationSignals termination([&form] {
        if (auto* mainForm = dynamic_cast<TMainForm*>(form.data()))
            mainForm->CloseWithoutQuestions();
        else if (form)
            form->close();
    });
    form = CreateMainForm();
    // CloseSplash only starts a timer, which fires in the form's event loop, so the splash stays
    // up briefly after the main window appears.
    RunMainForm(form, [] {
        if (TSplashForm* splash = CurrentSplash())
            splash->CloseSplash();
    });
}

QWidget* TPlayoutMainWindowClass::CreateMainForm() { return CreateWithCreator(mfAuto); }

QWidget* TLayoutMainWindowClass::CreateMainForm() {
    // Set before the creator runs, because the shared creator receives nothing else that tells it
    // which of the two modes is starting.
    g_designerFlag = false;
    return CreateWithCreator(mfLayout);
}

QWidget* TDesignerMainWindowClass::CreateMainForm() {
    g_designerFlag = true;
    return CreateWithCreator(mfLayout);
}

void TConfigMainWindowClass::Run(const TInstanceRef& iInstance) {
    TReferenceScope<IInstanceData> scope(g_configModeInstance, iInstance);
    SetApplicationLook(_("Kestrova Configuration"), "mainicon_01");
    // A session that ends, or Ctrl+C, closes the window as Cancel does: nothing is saved.
    QPointer<QWidget> form;
    TTerminationSignals termination([&form] {
        if (form)
            form->close();
    });
    // Assigned to the variable the handler watches, rather than passed straight on, so that a
    // termination request can find the form.
    form = CreateMainForm();
    RunMainForm(form);
}

QWidget* TConfigMainWindowClass::CreateMainForm() { return CreateWithCreator(mfConfig); }

void TTagMainWindowClass::Run(const TInstanceRef& iInstance) {
    TReferenceScope<IInstanceData> scope(g_tagModeInstance, iInstance);
    if (iInstance->GetOptions().Contains(goRemotesForTagging))
        iInstance->GetRemoteController()->SetActive(true);
    // The databases are connected before the form is made, so the tag editor does not have to
    // start them.
    iInstance->GetDatabases()->ConnectAllSync();
    SetApplicationLook(_("KestrovaTag"), "mainicon_02");
    RunMainForm(CreateMainForm());
}

QWidget* TTagMainWindowClass::CreateMainForm() { return CreateWithCreator(mfTag); }

} // namespace kestrova
