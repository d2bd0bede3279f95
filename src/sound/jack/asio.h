#pragma once
// The channel-group calls over JACK. There is one driver, index 0: the server that
// JACK_DEFAULT_SERVER names (else "default"), listed while it answers. Nothing here ever starts
// a server. Its outputs are the server's physical playback ports, its inputs its physical capture
// ports, in the server's order. Init opens our client, Free closes it; a group is enabled and
// joined (our ports are registered for it) and goes live at the next Start, which activates the
// client and connects the group's ports to their physical ports. Stop and Start never interrupt
// groups that already run: JACK adds ports to a running client. Rate and period are the server's.
// Every call sets the calling thread's last error (ErrorGetCode).

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova::sound {

inline constexpr uint32_t ASIO_THREAD = 1;
inline constexpr uint32_t ASIO_FORMAT_16BIT = 16;
inline constexpr uint32_t ASIO_FORMAT_FLOAT = 19;
inline constexpr uint32_t ASIO_RESET_PAUSE = 4;

struct TAsioDeviceInfo {
    std::string name;   // "JACK (<server>)"
    std::string driver; // "libjack " + the library's version
};

struct TAsioInfo {
    std::string name;
    uint32_t version = 0; // the library's version, a byte per part, highest first
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    uint32_t bufmin = 0; // the server's period, in frames, for all three
    uint32_t bufmax = 0;
    uint32_t bufpref = 0;
    int32_t bufgran = 0;
    uint32_t initflags = 0;
    uint32_t rate = 0; // the server's sample rate
};

struct TAsioChannelInfo {
    uint32_t group = 0; // the master channel of the group it is in, or the channel itself
    uint32_t format = ASIO_FORMAT_FLOAT;
    std::string name; // the physical port's short name, "playback_3"
};

// Outputs: fills length bytes of interleaved frames of the group's format and returns the bytes
// filled (the rest is padded with silence); called on JACK's real-time thread inside the
// real-time mark, so it must not wait, lock, allocate or log. Inputs: gets each recorded block on
// the group's delivery thread, never on JACK's; returns the bytes it took.
using ASIOPROC = uint32_t (*)(bool input, uint32_t channel, void* buffer, uint32_t length, void* user);

// Ours: the output procedure of a group that plays a decoding mixer (the mixer's handle as the
// context): it takes the mixer's samples and pads a short answer with silence. A group enabled
// with it pulls the mixer straight from JACK's thread, without looking its handle up there.
uint32_t ASIO_MixerProc(bool input, uint32_t channel, void* buffer, uint32_t length, void* user);

// 23 for an index other than 0 or a server that does not answer.
bool ASIO_GetDeviceInfo(uint32_t device, TAsioDeviceInfo& info);
// 23 for an unknown index, 14 when open already, 3 when the server does not answer.
bool ASIO_Init(int32_t device, uint32_t flags);
// Closes the client: every group stops, our ports go.
bool ASIO_Free();
// 8 for the driver not open, 23 for an unknown index.
bool ASIO_SetDevice(uint32_t device);
bool ASIO_GetInfo(TAsioInfo& info);
bool ASIO_ChannelGetInfo(bool input, uint32_t channel, TAsioChannelInfo& info);
// Kept for the order of the set-up; running groups go on.
bool ASIO_Stop();
// Activates the client and brings every enabled group live; buflen and the thread choice are
// the server's on JACK. 3 when the client cannot be activated.
bool ASIO_Start(uint32_t buflen, uint32_t threads);
// Registers the channel's port and makes it the master of a group fed (outputs) or read
// (inputs) by proc; a null proc takes the group out again (at the next Start for a live one).
// 20 for a bad channel, 3 when the server refuses the port.
bool ASIO_ChannelEnable(bool input, uint32_t channel, ASIOPROC proc, void* user);
// Registers the channel's port and adds it to the master's group (20 when the master has none).
bool ASIO_ChannelJoin(bool input, uint32_t channel, int32_t master);
// ASIO_FORMAT_16BIT or ASIO_FORMAT_FLOAT (6 for others), for the group whose master it is.
bool ASIO_ChannelSetFormat(bool input, uint32_t channel, uint32_t format);
// Kept; the server's rate is the one used.
bool ASIO_ChannelSetRate(bool input, uint32_t channel, double rate);
bool ASIO_ChannelReset(bool input, int32_t channel, uint32_t flags);
int32_t ASIO_ErrorGetCode();
uint32_t ASIO_GetVersion();
// Starts "qjackctl" from PATH (detached, reaped); 2 when it is not there.
bool ASIO_ControlPanel();

// Ours: told once, off JACK's threads, when the server goes away under an open client: the
// server's name and the reason JACK gives.
void ASIO_SetLostHandler(std::function<void(const std::string& server, const std::string& reason)> handler);
// Ours: the server's name the driver list reads now.
std::string ASIO_ServerName();
// Ours: the library's version as it gives it ("1.9.21").
std::string ASIO_GetVersionString();

} // namespace kestrova::sound
