// What one "EXECUTE" text costs the players: every player of every playlist and every cart pad
// hears every command text, so a moving MIDI fader (about 100 texts a second) reaches 24
// players (four playlist players, twenty cart pads) 100 times a second. Three texts: one for
// another component ("PLAYLIST 1 NEXT", matched by no player), a fader text one player acts on,
// and an option switch. Beside them the same delivery with the patterns compiled for every
// text, as a player that does not keep its patterns would do.

#include "core/format.h"
#include "playout/player_commands.h"
#include "playout/player_control.h"
#include "support/test_instance.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace kestrova;

namespace {

// A player that only has its command ID: no device nodes, no owner.
class TBenchPlayerControl : public TPlayerControl {
    KESTROVA_CLASS(TBenchPlayerControl)
public:
    TBenchPlayerControl(const TInstanceRef& iInstance, int32_t iIndex, const std::string& iCommandID)
        : TPlayerControl(iInstance, iIndex) {
        SetCommandID(iCommandID);
        SetRuntimeOptions(AllEnumValues<TPlayerControlOption>());
    }
    int32_t GetPlaybackControlIndex() override { return 0; }

protected:
    std::string GetConfigSection() override { return "BenchPlayer"; }
    void RegisterAudioDevices() override {}
};
KESTROVA_CLASS_IMPL(TBenchPlayerControl)

const char* const kTexts[] = {"PLAYLIST 1 NEXT", "PLAYER 1-2 VOLUME 64/127",
                              "PLAYER 1-3 OPTION HookMode ON/OFF"};

std::vector<std::string> CommandIDs() {
    std::vector<std::string> ids;
    for (int player = 1; player <= 4; ++player) ids.push_back(Format("PLAYER 1-%d", player));
    for (int cart = 1; cart <= 20; ++cart) ids.push_back(Format("CARTWALL %d", cart));
    return ids;
}

void BM_DeliverToPlayers(benchmark::State& state) {
    auto instance = test::NewTestInstance();
    std::vector<TPlayerControlPtr<TBenchPlayerControl>> players;
    int32_t index = 0;
    for (const std::string& id : CommandIDs())
        players.push_back(NewPlayerControl<TBenchPlayerControl>(TInstanceRef(instance.get()), index++, id));
    const std::string text = kTexts[state.range(0)];
    for (auto& player : players) player->ExecuteCommand(text); // the patterns are built here
    for (auto _ : state)
        for (auto& player : players) player->ExecuteCommand(text);
    state.SetLabel(text);
    players.clear();
    instance->ReleaseParts();
}
BENCHMARK(BM_DeliverToPlayers)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_DeliverCompilingEveryTime(benchmark::State& state) {
    const std::vector<std::string> ids = CommandIDs();
    const std::string text = kTexts[state.range(0)];
    for (auto _ : state)
        for (const std::string& id : ids) {
            TPlayerCommandPatterns patterns(id);
            benchmark::DoNotOptimize(patterns.Parse(text));
        }
    state.SetLabel(text);
}
BENCHMARK(BM_DeliverCompilingEveryTime)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace
BENCHMARK_MAIN();
