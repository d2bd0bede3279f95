// Whether the sound server can be reached, with its library's reason when not.
#include "sound/device.h"
#include "sound/pulse/pulse_connection.h"

namespace kestrova::sound {

bool CheckSoundServer(std::string& error) {
    pulse::TPulseConnection& connection = pulse::TPulseConnection::Instance();
    if (connection.Acquire()) {
        connection.Release();
        return true;
    }
    error = connection.ConnectError();
    return false;
}

} // namespace kestrova::sound
