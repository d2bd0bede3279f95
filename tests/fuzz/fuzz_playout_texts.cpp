// Fuzz entries of the playout files and texts: action lists (.kva), event lists (.kve) and the
// remote command texts a player reads.

#include "core/contracts/action.h"
#include "core/contracts/event_list.h"
#include "core/exceptions.h"
#include "fuzz_targets.h"
#include "fuzz_world.h"
#include "playout/player_commands.h"

#include <cmath>

namespace kestrova::fuzz {

int FuzzActionList(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.kva", data, size);
    TRef<IActionList> list = FuzzFactory().CreateActionList();
    try {
        list->LoadFromFile(file);
    } catch (const Exception&) {
        return 0;
    }
    list->SaveToFile(FuzzFile("saved.kva"));
    return 0;
}

int FuzzEventList(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.kve", data, size);
    TRef<IEventList> list = FuzzFactory().CreateEventList();
    try {
        list->LoadFromFile(file);
    } catch (const Exception&) {
        return 0;
    }
    list->GetNextExecution();
    list->SaveToFile(FuzzFile("saved.kve"));
    return 0;
}

// A command a player recognises as a volume gives a finite volume from any finite one.
int FuzzPlayerCommand(const uint8_t* data, size_t size) {
    static TPlayerCommandPatterns patterns("PLAYER 1-1");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const TPlayerCommandRequest request = patterns.Parse(text);
    if (request.Kind == TPlayerCommandRequest::ckVolume) {
        for (float current : {-999.0f, -3.0f, 0.0f, 12.0f})
            if (!std::isfinite(request.VolumeFrom(current)))
                FuzzFailure("player command: \"" + text + "\" gives a volume that is no number");
    } else if (request.Kind == TPlayerCommandRequest::ckOption) {
        FindPlayerOption(request.OptionName, TPlayerControlOptions::FromBits(~0ull));
    }
    return 0;
}

} // namespace kestrova::fuzz
