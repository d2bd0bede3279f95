#pragma once
// The free-layout cart wall: pages (tabs) of tiles, each tile a playlist item placed and sized
// freely in page units. A module of its own keeps the pages and stores them; the view only shows
// and edits them.
//
// Messages: the module posts "PAGELIST_CHANGE" after a page was added, removed or renamed; a page
// posts "PAGE_CHANGE" after any change of itself, its item list or its items. The item list and
// its items share the page's lock.

#include "core/contracts/module.h"
#include "core/contracts/playlist_item.h"
#include "core/persistent_list.h"

#include <string>

namespace kestrova {

// What a click on a tile acts on: its own player of the tile's item.
class ILiquidCartwallClickTarget : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{4EB235FA-1B0C-4D78-91DC-16015E8253C5}");
    // Stops the item when it plays, else plays it from the start. Never raises: a failure is
    // logged and the target stays idle.
    virtual void Click() = 0;
    virtual bool GetIsPlaying() = 0;
};

// One tile: its bounds in page units, its playlist item and its click target.
class ILiquidCartwallItem : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{66ACA8E0-0D4A-4DE3-AF67-E620643F7F23}");
    virtual int32_t GetLeft() = 0;
    virtual void SetLeft(int32_t iValue) = 0;
    virtual int32_t GetTop() = 0;
    virtual void SetTop(int32_t iValue) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetWidth(int32_t iValue) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetHeight(int32_t iValue) = 0;
    virtual TRef<IPlaylistItem> GetPlaylistItem() = 0;
    virtual TRef<ILiquidCartwallClickTarget> GetClickTarget() = 0;
};

// The tiles of a page, in the order the view stacks them.
class ILiquidCartwallItemList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{F3B49EA0-E55A-4FEC-8312-39F729C5E116}");
    virtual TRef<ILiquidCartwallItem> GetItem(int32_t iIndex) = 0;
    // Appends a tile holding a clone of iItem (so the tile does not follow the original), at
    // 0, 0 and 200 x 150 page units.
    virtual TRef<ILiquidCartwallItem> AddItemFor(const TRef<IPlaylistItem>& iItem) = 0;
};

class ILiquidCartwallPage : public virtual IPersistentListItem {
public:
    KESTROVA_INTERFACE("{96953B3E-E4A8-418C-A0AB-B5692DB36F77}");
    virtual std::string GetName() = 0;
    virtual void SetName(const std::string& iValue) = 0;
    virtual TRef<ILiquidCartwallItemList> GetItems() = 0;
    // The page's virtual size in page units; 1000 x 1000 unless set otherwise. A size below 1
    // is taken as 1.
    virtual int32_t GetWidth() = 0;
    virtual void SetWidth(int32_t iValue) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetHeight(int32_t iValue) = 0;
};

class ILiquidCartwallPageList : public virtual IPersistentList {
public:
    KESTROVA_INTERFACE("{3C1AD71C-D123-4D56-954B-291FBFD82E2D}");
    virtual TRef<ILiquidCartwallPage> GetPage(int32_t iIndex) = 0;
    // Appends a new empty page.
    virtual TRef<ILiquidCartwallPage> AddPage(const std::string& iName) = 0;
    // The first page, or a new page "Page 1" when there is none.
    virtual TRef<ILiquidCartwallPage> YieldPage() = 0;
};

class ILiquidCartwallModule : public virtual IModule {
public:
    KESTROVA_INTERFACE("{EBD60199-C060-43D0-8C94-2AB842B47C70}");
    virtual TRef<ILiquidCartwallPageList> GetPages() = 0;
};

} // namespace kestrova
