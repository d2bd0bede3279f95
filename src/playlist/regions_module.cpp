#include "playlist/regions_module.h"

#include "core/contracts/class_categories.h"
#include "core/contracts/factory.h"
#include "core/translate.h"
#include "playlist/region_container_playlist_item.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TRegionsModule)

std::string TRegionsModule::GetDescription() {
    return _("Regionalization support");
}

void TRegionsModule::Initialize() {
    TBaseModule::Initialize();
    IFactory& factory = *Instance()->GetFactory();
    for (const TGUID& category :
         {IPlaylistItem::IID, kAddablePlaylistItemCategory, kDBAddablePlaylistItemCategory})
        factory.RegisterClass(category, GetFactoryClass(TRegionContainerPlaylistItem::Class()), 0);
}

} // namespace kestrova
