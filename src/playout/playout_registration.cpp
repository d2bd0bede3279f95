#include "playout/playout_registration.h"

#include "core/factory.h"
#include "core/standard_creators.h"
#include "playout/action_list.h"
#include "playout/event_list.h"

namespace kestrova {

namespace {

void FillPlayoutCreators(TStandardCreators& creators) {
    creators.CreateActionList = [](const TInstanceRef& instance) {
        return TRef<IActionList>(New<TActionList>(instance).get());
    };
    InstallEventListCreators(creators);
}

} // namespace

void RegisterPlayoutCreators(TFactory& iFactory) {
    iFactory.InstallCreators(FillPlayoutCreators);
}

void RegisterPlayoutLibrary() {
    AddDefaultCreators("playout", FillPlayoutCreators);
}

} // namespace kestrova
