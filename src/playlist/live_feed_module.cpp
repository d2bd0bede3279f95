#include "playlist/live_feed_module.h"

#include "core/contracts/class_categories.h"
#include "core/contracts/factory.h"
#include "core/translate.h"
#include "playlist/live_feed_playlist_item.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiveFeedModule)

std::string TLiveFeedModule::GetDescription() {
    return _("Live feed relaying");
}

void TLiveFeedModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *Instance()->GetFactory();
    auto finite = [] { return GetFactoryClass(TFiniteLiveFeedPlaylistItem::Class()); };
    auto infinite = [] { return GetFactoryClass(TInfiniteLiveFeedPlaylistItem::Class()); };
    factory.RegisterClass(IPlaylistItem::IID, finite(), 0);
    factory.RegisterClass(IPlaylistItem::IID, infinite(), 0);
    factory.RegisterClass(kAddablePlaylistItemCategory, finite(), 0);
    factory.RegisterClass(kAddablePlaylistItemCategory, infinite(), 0);
    factory.RegisterClass(kDBAddablePlaylistItemCategory, infinite(), 0);
}

} // namespace kestrova
