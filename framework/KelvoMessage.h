#pragma once

#include <cstdint>

// One record from a kernel to its editor. Most codes fill only code and value and are pushed
// as their first 8 bytes; kMsgTapeTime and kMsgArmStatus are pushed whole (12 bytes).
struct KelvoMessage {
    int32_t code;
    int32_t value;
    int32_t value2;
};
static_assert(sizeof(KelvoMessage) == 12, "the queue's slots hold 12-byte records");

constexpr int kKelvoMessageShortSize = 8;   // code and value
constexpr int kKelvoMessageFullSize = 12;   // code, value and value2

// One numbering for both plug-ins.
enum KelvoMessageCode : int32_t {
    kMsgTapeSpeed = 0,          // tape speed index: 0 = 7.5, 1 = 15, 2 = 30 ips
    kMsgPostRoll = 1,           // post-roll index 0..4
    kMsgMonitorMode = 2,        // monitor mode 0..13
    kMsgSyncState = 3,          // 1 synced, 0 not synced
    kMsgTapeTime = 4,           // minutes (value2: seconds); 12 bytes
    kMsgRtz = 5,                // 1 return to zero started, 0 complete
    kMsgRecording = 6,          // 1 the unit records
    kMsgSyncTest = 7,           // 1 sync test started, 0 ended or cancelled
    kMsgLatencySamples = 8,     // detected latency (Deckhand) or sync offset (Lockstep), samples
    kMsgConnectionState = 9,    // kConnRestart..kConnNotFound
    kMsgLatencyOutOfRange = 10, // 1 above the latency limit, 0 back within it
    kMsgMachineType = 11,       // model index 0..10 of the current machine slot
    kMsgAudibleRewind = 12,     // the new audible-rewind setting
    kMsgAllArmed = 13,          // 1 all tracks armed, 0 all disarmed
    kMsgChannelBank = 14,       // 8-track bank shown on the unit, 0..8
    kMsgArmStatus = 15,         // bank (value2: its arm mask); 12 bytes
    kMsgTapeConnected = 16,     // 1 tape machine reconnected, 0 disconnected
    // 17 is not produced
    kMsgTapeRolling = 18,       // 1 tape rolling
    kMsgStop = 19,              // the unit's stop report
    kMsgHostPlaying = 20,       // 1 host transport started, 0 stopped
    kMsgArmingDone = 21,        // track-arming update complete
};
