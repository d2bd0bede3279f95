#pragma once
// Mixers and splitters of the handle API. A mixer is a stream whose samples are the sum of its
// inputs (decoding channels, resampled to the mixer's rate where theirs differs); a splitter is
// a decoding stream that reads another decoding stream's samples beside other splitters of it.

#include "sound/sound.h"

#include <cstdint>

namespace kestrova::sound {

// Mixer_StreamCreate flags (with STREAM_DECODE, SAMPLE_FLOAT and speaker flags).
inline constexpr uint32_t MIXER_END = 0x10000;    // the mixer ends when every input has ended
inline constexpr uint32_t MIXER_NONSTOP = 0x20000; // silence while no input gives samples
// Mixer_StreamAddChannel flags (with speaker flags and STREAM_AUTOFREE).
inline constexpr uint32_t MIXER_BUFFER = 0x2000;    // keeps what was taken for levels and positions
inline constexpr uint32_t MIXER_MATRIX = 0x10000;   // routes through a matrix (Mixer_ChannelSetMatrix)
inline constexpr uint32_t MIXER_DOWNMIX = 0x400000; // folds every channel into the target pair
inline constexpr uint32_t STREAM_AUTOFREE = 0x40000; // frees the input once it has ended
// Speaker pairs: pair n sends a stereo input to output channels 2n - 2 and 2n - 1.
inline constexpr uint32_t SPEAKER_FRONT = 0x1000000;
inline constexpr uint32_t SPEAKER_REAR = 0x2000000;
// Envelope types.
inline constexpr uint32_t MIXER_ENV_VOL = 2;
// Ours: the milliseconds a splitter's source keeps for its readers (default 2000).
inline constexpr uint32_t CONFIG_SPLIT_BUFFER = 0x10610;

// An envelope node: a position in mixer bytes and the linear gain there.
struct TMixerNode {
    QWORD pos;
    float value;
};

// A mixer of freq Hz and chans channels; STREAM_DECODE makes one that is read with ChannelGetData.
HSTREAM Mixer_StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags);
// Plugs a decoding channel into the mixer (ERROR_DECODE for any other). start delays it by that
// many mixer bytes; a length other than 0 ends it after that many mixer bytes of its sound.
bool Mixer_StreamAddChannel(HSTREAM mixer, HSTREAM channel, uint32_t flags);
bool Mixer_StreamAddChannelEx(HSTREAM mixer, HSTREAM channel, uint32_t flags, QWORD start, QWORD length);
// Ours: plugs the channel in to start at the mixer's byte position at (as ChannelGetPosition with
// POS_DECODE gives it), or at once when the mixer is past it.
bool Mixer_StreamAddChannelAt(HSTREAM mixer, HSTREAM channel, uint32_t flags, QWORD at);
bool Mixer_ChannelRemove(HSTREAM channel);
// The mixer a channel is plugged into, or 0 (ERROR_HANDLE).
HSTREAM Mixer_ChannelGetMixer(HSTREAM channel);
// The input's position that is heard now, in its own bytes; a set moves what is heard.
QWORD Mixer_ChannelGetPosition(HSTREAM channel, uint32_t mode);
bool Mixer_ChannelSetPosition(HSTREAM channel, QWORD position, uint32_t mode);
// matrix: the mixer's channel count rows by the input's channel count columns, row after row.
bool Mixer_ChannelSetMatrix(HSTREAM channel, const float* matrix);
// Nodes sorted by position; no nodes remove the envelope.
bool Mixer_ChannelSetEnvelope(HSTREAM channel, uint32_t type, const TMixerNode* nodes, uint32_t count);
bool Mixer_ChannelSetEnvelopePos(HSTREAM channel, uint32_t type, QWORD position);
// A SYNC_POS at an input byte position that fires when the mixer takes that frame (after any
// start delay); it lasts while the channel stays plugged in.
HSYNC Mixer_ChannelSetSync(HSTREAM channel, uint32_t type, QWORD param, SYNCPROC proc, void* user);
bool Mixer_ChannelRemoveSync(HSTREAM channel, HSYNC sync);
// The peaks of the input's last block, packed as ChannelGetLevel packs them, before its volume.
uint32_t Mixer_ChannelGetLevel(HSTREAM channel);

// A decoding stream reading source beside the other splitters of source. chanmap is not supported
// (null only).
HSTREAM Split_StreamCreate(HSTREAM source, uint32_t flags, const int32_t* chanmap);

} // namespace kestrova::sound
