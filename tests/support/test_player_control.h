#pragma once
// A player kind for the tests: section "TestPlayer<index>", command ID "PLAYER 1-<index + 1>",
// the device nodes "TestPlayer<index>" and "TestPlayer<index>_PFL" with their region nodes. It
// records every command its owner would receive and carries it out itself.

#include "playout/player_control.h"

#include <vector>

namespace kestrova::test {

class TTestPlayerControl : public TPlayerControl {
    KESTROVA_CLASS(TTestPlayerControl)
public:
    TTestPlayerControl(const TInstanceRef& iInstance, int32_t iIndex);

    int32_t GetPlaybackControlIndex() override { return 0; }
    using TPlayerControl::SetRuntimeOptions;

    // What OnCommand received, in order.
    std::vector<TPlayerCommand> Commands;
    // With false the commands are only recorded.
    bool CarryOut = true;

protected:
    std::string GetConfigSection() override;
    void RegisterAudioDevices() override;

private:
    void Perform(TPlayerCommand iCommand);
};

} // namespace kestrova::test
