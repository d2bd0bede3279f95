#pragma once
// The numbers of the audio graph's calls: syncs, slides, push streams, effects, tempo and pitch.
// They keep the values the audio engine stores and passes around.

#include <cstdint>

namespace kestrova::sound {

using HSYNC = uint32_t; // 0 is never a valid sync
using HFX = uint32_t;   // 0 is never a valid effect

// ChannelSetSync types, ORed with the modifiers below.
inline constexpr uint32_t SYNC_POS = 0;      // param: the byte position
inline constexpr uint32_t SYNC_END = 2;
inline constexpr uint32_t SYNC_META = 4;
inline constexpr uint32_t SYNC_SLIDE = 5;    // an attribute slide reached its target
inline constexpr uint32_t SYNC_STALL = 6;    // data 0: stalled, 1: resumed
inline constexpr uint32_t SYNC_DOWNLOAD = 7;
inline constexpr uint32_t SYNC_ONETIME = 0x80000000u;  // removed after it fired once
inline constexpr uint32_t SYNC_MIXTIME = 0x40000000u;  // fires when the frame is consumed, not heard
// Ours: the procedure runs inside the render path when the frame is reached, where it may only
// set its own channel's position within the last 250 ms (a seamless loop).
inline constexpr uint32_t SYNC_INLINE_JUMP = 0x10000000u;
inline constexpr uint32_t SYNC_TYPE_MASK = 0x00FFFFFFu;

// StreamCreate procedures and flags.
inline constexpr uint32_t STREAM_RESTRATE = 0x80000; // accepted: the rate is the output's business

// Attributes beyond ATTRIB_VOL.
inline constexpr uint32_t ATTRIB_TEMPO = 0x10000;       // percent, 0 = unchanged
inline constexpr uint32_t ATTRIB_TEMPO_PITCH = 0x10001; // semitones, 0 = unchanged

// FX_TempoCreate flags.
inline constexpr uint32_t FX_FREESOURCE = 0x10000;

// ChannelSetFX types and their parameter records.
inline constexpr uint32_t FX_BFX_VOLUME = 0x10003;
inline constexpr uint32_t FX_BFX_ECHO3 = 0x1000C;
inline constexpr uint32_t FX_BFX_COMPRESSOR2 = 0x10011;
inline constexpr uint32_t FX_BFX_VOLUME_ENV = 0x10012;

// Channel selector of the effects: every channel (FX_BFX_VOLUME also takes 0 for all).
inline constexpr int32_t BFX_CHANALL = -1;

} // namespace kestrova::sound
