#pragma once
// TCartWallControl: the non-visual cart wall. A grid of PlayerCountX x PlayerCountY pads, fixed
// for its life, shares its one lock; it passes its options on to every pad, carries out the
// pads' start, stop and fade triggers, obeys the commands for the whole wall ("CARTWALL STOP
// ALL", "CARTWALL VOLUME 50%" ...) and stores all pads as one "CartWall" element.
//
// Messages are handled in the dispatcher thread.

#include "core/player_enums.h"
#include "core/update_object.h"
#include "playout/cart_player_control.h"
#include "playout/cart_wall_interface.h"

#include <memory>
#include <vector>

namespace kestrova {

class TVolumeCommandPatterns;

class TCartWallControl : public TUpdateObject, public virtual ICartWallControl {
    KESTROVA_CLASS(TCartWallControl)
public:
    static constexpr TCartwallControlOptions kDefaultOptions{cwcoSaveWithTemplate, cwcoKeepOpen,
                                                             cwcoLogging};

    explicit TCartWallControl(const TInstanceRef& iInstance);
    ~TCartWallControl() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    // ICartWallControl
    int32_t GetPlayerCountX() override { return m_playerCountX; }
    int32_t GetPlayerCountY() override { return m_playerCountY; }
    int32_t GetPlayerCount() override { return static_cast<int32_t>(m_players.size()); }
    TCartPlayerControl& GetPlayer(int32_t iIndex) override;
    bool GetPFLMode() override { return LockedGet(m_pflMode); }
    void SetPFLMode(bool iValue) override;
    TCartwallControlOptions GetOptions() override { return LockedGet(m_options); }
    void SetOptions(TCartwallControlOptions iValue) override;
    void CloseAll() override;
    XmlElement SaveAsXML(const TRef<XmlDocument>& iDocument) override;
    void LoadFromXML(const XmlNode& iXML) override;

    // The player options that the cart wall options give every pad.
    static TPlayerControlOptions PlayerOptionsOf(TCartwallControlOptions iOptions);

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    void ReadPlayerCounts();
    void ApplyPlayerOptions();
    void RunTriggers(int32_t iStarted);
    void ExecuteCommand(const std::string& iCommand);

    int32_t m_playerCountX = 0;
    int32_t m_playerCountY = 0;
    std::vector<TPlayerControlPtr<TCartPlayerControl>> m_players;
    bool m_pflMode = false;
    TCartwallControlOptions m_options = kDefaultOptions;
    TPlayerControlOptions m_playerOptions;
    bool m_observingRemotes = false;
    std::unique_ptr<TVolumeCommandPatterns> m_volumePatterns; // made with the first command
};

} // namespace kestrova
