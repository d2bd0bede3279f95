#pragma once
// ICartWallControl: the non-visual cart wall as the engine, the windows and scripts see it: a
// fixed grid of pads on one lock, a PFL mode and options for all of them, and its stored form.

#include "core/observable.h"
#include "core/player_enums.h"
#include "core/xml.h"
#include "playout/cart_player_interface.h"

namespace kestrova {

class ICartWallControl : public virtual IUpdateObject {
public:
    KESTROVA_INTERFACE("{B6410801-D50B-4796-8708-18DCC9DDCE02}");
    virtual int32_t GetPlayerCountX() = 0;
    virtual int32_t GetPlayerCountY() = 0;
    virtual int32_t GetPlayerCount() = 0;
    // Raises "CartWall.PlayerControl: index out of bounds (%d)" outside the pads.
    virtual ICartPlayerControl& GetPlayer(int32_t iIndex) = 0;
    virtual bool GetPFLMode() = 0;
    virtual void SetPFLMode(bool iValue) = 0;
    virtual TCartwallControlOptions GetOptions() = 0;
    // Gives every pad exactly the player options derived from iValue (loop and hook go).
    virtual void SetOptions(TCartwallControlOptions iValue) = 0;
    // Closes every pad that neither plays nor fades.
    virtual void CloseAll() = 0;
    // "CartWall" with one "CartSlot" per pad in index order.
    virtual XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument) = 0;
    virtual void LoadFromXML(const XmlNode& iXML) = 0;
};

} // namespace kestrova
