/*
 * Ties the life and the settings of a tool window to a configured object. The window is made with
 * its wrapper, without a parent widget, and goes when the wrapper goes.
 */
#include "gui/toolwindows/tool_window_wrapper.h"

#include <QCoreApplication>
#include <QThread>

namespace kestrova {

KESTROVA_CLASS_IMPL(TToolWindowWrapper)
KESTROVA_CLASS_IMPL(TToolWindowList)

TToolWindowWrapper::TToolWindowWrapper(const TInstanceRef& instance,
                                       const TToolWindowClass& windowClass)
    : TConfigObject(instance), m_windowClass(windowClass),
      m_toolWindow(windowClass.Create(nullptr, instance)) {}

TToolWindowWrapper::~TToolWindowWrapper() {
    // The last reference may go in another thread; a window is freed in the GUI thread only.
    const QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is no event loop left to carry out a deferred delete, so
    // the window is then deleted at once.
    if (!application || QThread::currentThread() == application->thread())
        delete m_toolWindow;
    else
        m_toolWindow->deleteLater();
}

std::string TToolWindowWrapper::DoGetCaption() { return m_toolWindow->GetCaption(); }

void TToolWindowWrapper::DoLoadConfig(S iCategory, S iSection) {
    TConfigObject::DoLoadConfig(iCategory, iSection);
    m_toolWindow->LoadConfig(iCategory, iSection);
}

void TToolWindowWrapper::DoSaveConfig(S iCategory, S iSection) {
    TConfigObject::DoSaveConfig(iCategory, iSection);
    m_toolWindow->SaveConfig(iCategory, iSection);
}

void RaiseNotImplemented() { throw Exception("Not implemented."); }

// TBaseListTreeView gets its selection and its deleted items through this call, so both are lists
// of this class.
TRef<IBaseList> TToolWindowList::CreateEmpty() {
    return TRef<IBaseList>(New<TToolWindowList>(Instance()).get());
}

} // namespace kestrova
