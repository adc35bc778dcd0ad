#pragma once

#include <cstdint>

// Values shared by Deckhand's kernel, its host operations and its editor.

// State of the ping watchdog that follows the MIDI link to the TRELL unit.
enum DeckhandConnectionState : int {
    kConnRestart = 0,       // starts over; becomes kConnSearching at the next tick
    kConnSearching = 1,     // waiting for a ping from the unit
    kConnPingReceived = 2,  // a ping arrived since the last tick
    kConnConnected = 3,     // the unit answers
    kConnNotFound = 4,      // no ping for more than 20 s: the unit counts as not connected
};

// The outgoing commands, indexes into the kernel's command table.
enum DeckhandCommand : int {
    kCmdPrevBank = 0,
    kCmdNextBank = 1,
    kCmdArmAll = 2,
    kCmdDisarmAll = 3,
    kCmdAudibleRewindOn = 4,
    kCmdAudibleRewindOff = 5,
    kCmdSelectMachine1 = 6,
    kCmdSelectMachine2 = 7,
    kCmdSelectMachine3 = 8,
    kCmdPingAnswer = 9,
    kCmdPingAnswerAlt = 10,  // never sent
    kCmdRtz = 11,
    kCmdReset = 12,
    kCmdTapeModeOff = 13,
    kCmdTapeModeOn = 14,
    kCmdNote1 = 15,
    kCmdNote2 = 16,
    kCmdResetAlt = 17,  // never sent; the same bytes as kCmdReset
};
constexpr int kDeckhandCommandCount = 18;

// The eight 7-bit identity bytes that follow the 0x3D code of our ping answers: "DKHD" and
// the version 3.1.0, then a zero byte. The alternative answer carries a second product byte.
constexpr uint8_t kPingAnswerIdentity[8] = {0x44, 0x4B, 0x48, 0x44, 0x03, 0x01, 0x00, 0x00};
constexpr uint8_t kPingAnswerAltIdentity[8] = {0x44, 0x4B, 0x48, 0x44, 0x03, 0x01, 0x00, 0x01};

// Three tape-machine slots, three tape speeds (0 = 7.5, 1 = 15, 2 = 30 ips), nine banks of
// eight tracks (72 tracks).
constexpr int kMachineSlotCount = 3;
constexpr int kTapeSpeedCount = 3;
constexpr int kArmBankCount = 9;

// The kernel's settings entries.
enum DeckhandSetting : int {
    kSettingCurrentTapeMachine = 0,  // chunk
    kSettingCurrentMidiInput = 1,    // chunk
    kSettingCurrentMidiOutput = 2,   // chunk
    kSettingLatencyMode = 3,         // chunk
    kSettingOffsetSamples = 4,       // preferences
    kSettingFirstSyncSamples = 5,    // preferences: slot s at speed v is 5 + 3 v + s
    kSettingFirstTypeId = 14,        // preferences: model of slot s is 14 + s
    kDeckhandSettingCount = 17,
};
constexpr int DeckhandSyncSetting(int slot, int speed) {
    return kSettingFirstSyncSamples + kMachineSlotCount * speed + slot;
}

constexpr const char kDeckhandChunkMarker[] = "y34d10OP";
constexpr int kDeckhandMaximumLatency = 16832;  // samples; what the plug-in gives its kernel
constexpr double kDeckhandSyncSampleRate = 44100.0;  // the rate the unit measures delays at
