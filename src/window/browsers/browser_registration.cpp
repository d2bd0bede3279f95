/*
 * Makes the pane kinds findable by name. Two interfaces go to the interface registry; the
 * separator and the pane forms then go to the known classes, a form as its class name paired with
 * a function that yields its factory class.
 */
#include "window/browsers/browser_registration.h"

#include "core/known_classes.h"
#include "window/browsers/base_playlist_browser.h"
#include "window/browsers/clock_browser.h"
#include "window/browsers/directory_browser.h"

namespace kestrova {

void RegisterBrowserKinds() {
    TInterfaceRegistry::Register<IBrowserClass>();
    TInterfaceRegistry::Register<IDirectoryBrowserClass>();
    TKnownClasses::Add<TDummyObject>();
    // The folder kinds use the directory factory getter, the other forms the plain one. The
    // getter's address is passed, not its result, so this call asks for no factory class.
    TKnownClasses::Add(TDirectoryBrowserForm::kFormClassName,
                       &GetDirectoryBrowserFactoryClass<TDirectoryBrowserForm>);
    TKnownClasses::Add(TDirectoryTreeBrowserForm::kFormClassName,
                       &GetDirectoryBrowserFactoryClass<TDirectoryTreeBrowserForm>);
    TKnownClasses::Add(TPlaylistFileBrowserForm::kFormClassName,
                       &GetBrowserFactoryClass<TPlaylistFileBrowserForm>);
    TKnownClasses::Add(TRecycleBinBrowserForm::kFormClassName,
                       &GetBrowserFactoryClass<TRecycleBinBrowserForm>);
    TKnownClasses::Add(TClockBrowserForm::kFormClassName, &GetBrowserFactoryClass<TClockBrowserForm>);
    TKnownClasses::Add(TLEDClockBrowserForm::kFormClassName,
                       &GetBrowserFactoryClass<TLEDClockBrowserForm>);
    TKnownClasses::Add(TCommentViewerBrowserForm::kFormClassName,
                       &GetBrowserFactoryClass<TCommentViewerBrowserForm>);
}

} // namespace kestrova
