// Deckhand kernel: what the TRELL unit reports. MIDI receive thread, one message at a time.
//
// What RtMidi hands over as one message is first split at its status bytes, as a MIDI cable
// would be read: RtMidi on JACK joins a system-exclusive message that lost its F7 to the next
// event, so a status byte can stand in the middle. Every status byte other than F7 starts a
// message of its own, real-time bytes are left out wherever they stand, and a message is acted
// on only when whole: the unit's messages are system-exclusive, so F0, data bytes below 0x80,
// and the closing F7 last.
//
// Messages are matched on their text form (each byte as two upper-case hex digits): first the
// whole text against the unit's fixed messages, then the first six bytes against the three
// messages that carry data. Anything else is ignored. The bytes are outside input: every read
// is bounded by the message's length. Nothing here allocates.

#include <cstdio>
#include <cstring>
#include <mutex>

#include "CDeckhandKernel.h"
#include "CKelvoSettings.h"
#include "KelvoUtilities.h"

namespace {

enum class Action {
    kPing,
    kRtzStarted,
    kRtzComplete,
    kRecording,
    kTapeSpeed,
    kPostRoll,
    kMonitorMode,
    kSyncTestStarted,
    kStop,
    kNothing,
    kTapeConnected,
    kModel,
    kChannelBank,
    kSyncTestCancelled,
    kResetComplete,
    kArmingDone,
    kTapeRolling,
};

struct ExactMessage {
    const char* text;
    const char* label;  // traced with a line feed; none for the ping
    Action action;
    int value;
};

constexpr ExactMessage kExactMessages[] = {
    {"F07F7F000100F7", nullptr, Action::kPing, 0},
    {"F07F7F000102F7", "RTZ started", Action::kRtzStarted, 0},
    {"F07F7F00010EF7", "RTZ complete", Action::kRtzComplete, 0},
    {"F07F7F000103F7", "Recording", Action::kRecording, 1},
    {"F07F7F000104F7", "7.5 IPS", Action::kTapeSpeed, 0},
    {"F07F7F000105F7", "15 IPS", Action::kTapeSpeed, 1},
    {"F07F7F000106F7", "30 IPS", Action::kTapeSpeed, 2},
    {"F07F7F000107F7", "Post Roll Off", Action::kPostRoll, 0},
    {"F07F7F000108F7", "Post Roll 3", Action::kPostRoll, 1},
    {"F07F7F000109F7", "Post Roll 6", Action::kPostRoll, 2},
    {"F07F7F00010AF7", "Post Roll 9", Action::kPostRoll, 3},
    {"F07F7F00010BF7", "Post Roll 12", Action::kPostRoll, 4},
    {"F07F7F00010CF7", "mon 1-24", Action::kMonitorMode, 0},
    {"F07F7F00010DF7", "mon 25-48", Action::kMonitorMode, 1},
    {"F07F7F000110F7", "mon 49-72", Action::kMonitorMode, 2},
    {"F07F7F000113F7", "repro", Action::kMonitorMode, 3},
    {"F07F7F000114F7", "channels 33-48", Action::kMonitorMode, 9},
    {"F07F7F000115F7", "channels 1-8", Action::kMonitorMode, 4},
    {"F07F7F000116F7", "channels 9-16", Action::kMonitorMode, 5},
    {"F07F7F000117F7", "channels 17-24", Action::kMonitorMode, 6},
    {"F07F7F000118F7", "channels 1-16", Action::kMonitorMode, 7},
    {"F07F7F000119F7", "channels 17-32", Action::kMonitorMode, 8},
    {"F07F7F000111F7", "Sync test started", Action::kSyncTestStarted, 0},
    {"F07F7F000112F7", "Stop", Action::kStop, 0},
    {"F07F7F00011AF7", "Audible Rewind", Action::kNothing, 0},
    {"F07F7F00011BF7", "tape machine disconnected", Action::kTapeConnected, 0},
    {"F07F7F00011CF7", "MCI JH24", Action::kModel, 1},
    {"F07F7F00011DF7", "Otari MTR 90", Action::kModel, 2},
    {"F07F7F00011EF7", "Ampex MM", Action::kModel, 3},
    {"F07F7F00011FF7", "Studer 827", Action::kModel, 4},
    {"F07F7F000120F7", "Studer 800", Action::kModel, 5},
    {"F07F7F000121F7", "3M M79", Action::kModel, 6},
    {"F07F7F000122F7", "Other", Action::kModel, 7},
    {"F07F7F000123F7", "Ampex ATR 102", Action::kModel, 8},
    {"F07F7F000124F7", "Otari MX 5050", Action::kModel, 9},
    {"F07F7F000125F7", "Tascam 80-8 (Quentra Machine)", Action::kModel, 10},
    {"F07F7F00012DF7", "Channels 1-8", Action::kChannelBank, 0},
    {"F07F7F00012EF7", "Channels 9-16", Action::kChannelBank, 1},
    {"F07F7F00012FF7", "Channels 17-24", Action::kChannelBank, 2},
    {"F07F7F000130F7", "Channels 25-32", Action::kChannelBank, 3},
    {"F07F7F000131F7", "Channels 33-40", Action::kChannelBank, 4},
    {"F07F7F000132F7", "Channels 41-48", Action::kChannelBank, 5},
    {"F07F7F000133F7", "Channels 49-56", Action::kChannelBank, 6},
    {"F07F7F000134F7", "Channels 57-64", Action::kChannelBank, 7},
    {"F07F7F000135F7", "Channels 65-72", Action::kChannelBank, 8},
    {"F07F7F00013EF7", "Multi 1-48", Action::kMonitorMode, 10},
    {"F07F7F00013FF7", "Multi 1-72", Action::kMonitorMode, 11},
    {"F07F7F000140F7", "Multi 1-32", Action::kMonitorMode, 12},
    {"F07F7F000141F7", "Multi 32-48", Action::kMonitorMode, 13},
    {"F07F7F000145F7", "Sync Test Cancelled", Action::kSyncTestCancelled, 0},
    {"F07F7F000146F7", "tape machine reconnected", Action::kTapeConnected, 1},
    {"F07F7F000149F7", "reset complete", Action::kResetComplete, 0},
    {"F07F7F000152F7", "standby on", Action::kNothing, 0},
    {"F07F7F000153F7", "standby off", Action::kNothing, 0},
    {"F07F7F000154F7", "update track arming status complete", Action::kArmingDone, 1},
    {"F07F00074803027F01F7", "tape rolling", Action::kTapeRolling, 1},
};
static_assert(sizeof kExactMessages / sizeof kExactMessages[0] == 56, "56 fixed messages");

constexpr const char kArmingStatusPrefix[] = "F07F7F00013C";
constexpr const char kSyncResultPrefix[] = "F07F7F000111";
constexpr const char kClockPulsePrefix[] = "F07F7F000101";
constexpr size_t kPrefixLength = 12;  // characters: the first six bytes

constexpr unsigned char kSysexStart = 0xF0;
constexpr unsigned char kSysexEnd = 0xF7;
constexpr unsigned char kFirstRealTime = 0xF8;

bool IsStatusByte(unsigned char byte) { return byte >= 0x80; }

// F0, then data bytes only, and the F7 that closes it as the last byte.
bool IsWholeSystemExclusive(const unsigned char* bytes, size_t size) {
    if (size < 2 || bytes[0] != kSysexStart || bytes[size - 1] != kSysexEnd) return false;
    for (size_t i = 1; i + 1 < size; ++i)
        if (IsStatusByte(bytes[i])) return false;
    return true;
}

}  // namespace

void CDeckhandKernel::MidiInputCallback(double, std::vector<unsigned char>* message,
                                        void* userData) {
    if (message == nullptr || userData == nullptr) return;
    // Nothing may leave RtMidi's receive thread.
    try {
        static_cast<CDeckhandKernel*>(userData)->HandleMidiMessage(*message);
    } catch (...) {
    }
}

void CDeckhandKernel::HandleMidiMessage(const std::vector<unsigned char>& message) {
    HandleMidiBytes(message.data(), message.size());
}

void CDeckhandKernel::HandleMidiBytes(const unsigned char* bytes, size_t size) {
    if (bytes == nullptr) return;
    unsigned char message[kMaxMidiMessageBytes];
    size_t length = 0;
    bool tooLong = false;  // the message so far is longer than any of the unit's: dropped
    for (size_t i = 0; i < size; ++i) {
        unsigned char byte = bytes[i];
        if (byte >= kFirstRealTime) continue;
        if (IsStatusByte(byte) && byte != kSysexEnd && (length > 0 || tooLong)) {
            if (!tooLong) HandleOneMessage(message, length);
            length = 0;
            tooLong = false;
        }
        if (length == kMaxMidiMessageBytes) {
            tooLong = true;
            continue;
        }
        message[length++] = byte;
    }
    if (length > 0 && !tooLong) HandleOneMessage(message, length);
}

void CDeckhandKernel::HandleOneMessage(const unsigned char* bytes, size_t size) {
    // Everything the unit says is system-exclusive; a cut or broken one changes nothing.
    if (!IsWholeSystemExclusive(bytes, size)) return;

    char text[2 * kMaxMidiMessageBytes + 1];
    for (size_t i = 0; i < size; ++i) std::snprintf(text + 2 * i, 3, "%.02X", bytes[i]);
    text[2 * size] = '\0';

    for (const ExactMessage& entry : kExactMessages) {
        if (std::strcmp(text, entry.text) != 0) continue;
        if (entry.label != nullptr) KelvoTrace("%s\n", entry.label);
        switch (entry.action) {
            case Action::kPing:
                mPingCount.fetch_add(1, std::memory_order_relaxed);
                NotePing();
                SendCommand(kCmdPingAnswer);  // nothing without an open output port
                if (mResetPending.load(std::memory_order_relaxed)) SendCommand(kCmdReset);
                break;
            case Action::kRtzStarted:
                mRewindToZero.store(true, std::memory_order_relaxed);
                if (AudibleRewind()) SendCommand(kCmdAudibleRewindOn);
                Post(kMsgRtz, 1);
                break;
            case Action::kRtzComplete: {
                {
                    std::lock_guard<SpinLock> guard(mStateLock);
                    mRewindToZero.store(false, std::memory_order_relaxed);
                    ZeroWatchdogLocked();
                }
                if (AudibleRewind()) SendCommand(kCmdAudibleRewindOff);
                Post(kMsgRtz, 0);
                break;
            }
            case Action::kRecording:
                Post(kMsgRecording, 1);
                break;
            case Action::kTapeSpeed:
                ChangeTapeSpeed(entry.value);
                break;
            case Action::kPostRoll:
                mPostRoll.store(entry.value, std::memory_order_relaxed);
                Post(kMsgPostRoll, entry.value);
                break;
            case Action::kMonitorMode:
                mMonitorMode.store(entry.value, std::memory_order_relaxed);
                Post(kMsgMonitorMode, entry.value);
                break;
            case Action::kSyncTestStarted: {
                mSyncTestRunning.store(true, std::memory_order_relaxed);
                int slot = CurrentMachine();
                if (SlotInRange(slot)) SendCommand(kCmdSelectMachine1 + slot);
                Post(kMsgSyncTest, 1);
                break;
            }
            case Action::kStop:
                Post(kMsgStop, 0);
                break;
            case Action::kNothing:
                break;
            case Action::kTapeConnected:
                Post(kMsgTapeConnected, entry.value);
                break;
            case Action::kModel:
                ChangeMachineModel(entry.value);
                break;
            case Action::kChannelBank:
                Post(kMsgChannelBank, entry.value);
                break;
            case Action::kSyncTestCancelled: {
                {
                    std::lock_guard<SpinLock> guard(mStateLock);
                    mSyncTestRunning.store(false, std::memory_order_relaxed);
                    ZeroWatchdogLocked();
                }
                Post(kMsgSyncTest, 0);
                break;
            }
            case Action::kResetComplete:
                mResetPending.store(false, std::memory_order_relaxed);
                break;
            case Action::kArmingDone:
                Post(kMsgArmingDone, 1);
                break;
            case Action::kTapeRolling:
                Post(kMsgTapeRolling, 1);
                break;
        }
        return;
    }

    // Only the first six bytes count (the whole text when shorter).
    if (std::strncmp(text, kArmingStatusPrefix, kPrefixLength) == 0) {
        HandleArmingStatus(bytes, size, text);
    } else if (std::strncmp(text, kSyncResultPrefix, kPrefixLength) == 0) {
        HandleSyncResult(bytes, size, text);
    } else if (std::strncmp(text, kClockPulsePrefix, kPrefixLength) == 0) {
        HandleClockPulse(bytes, size);
    }
}

void CDeckhandKernel::ChangeTapeSpeed(int speed) {
    mTapeSpeed.store(speed, std::memory_order_relaxed);
    {
        std::lock_guard<SpinLock> guard(mStateLock);
        if (mSettings != nullptr) TakeSlotsFromSettings(speed);
        PublishLocked();
    }
    WritePublishedBlock(BlockWait::kForWriters);
    Post(kMsgTapeSpeed, speed);
    Post(kMsgLatencySamples, DetectedLatency(CurrentMachine()));
}

void CDeckhandKernel::ChangeMachineModel(int model) {
    SetMachineType(CurrentMachine(), model);
    Publish();
}

// The handlers below read data bytes only: a message is whole (its last byte the F7), so the
// bytes they need stand before its last.

void CDeckhandKernel::HandleArmingStatus(const unsigned char* bytes, size_t size,
                                         const char* text) {
    if (size < 9 + 1) return;  // bytes 0..8, then the F7
    KelvoTrace("%s\n", "Track Arming Status");
    KelvoTrace("%s\n", text);
    int bank = bytes[6];
    if (bank > 8) {
        KelvoTrace("%s\n", "Bank out of range");
        return;
    }
    // Byte 7 carries the low four bits, byte 8 the high four.
    uint8_t mask = uint8_t((bytes[7] + 16 * bytes[8]) & 0xFF);
    mArmBytes[bank].store(mask, std::memory_order_relaxed);
    PostFull(kMsgArmStatus, bank, mask);
}

void CDeckhandKernel::HandleSyncResult(const unsigned char* bytes, size_t size,
                                       const char* text) {
    if (size < 8 + 1) return;  // bytes 0..7, then the F7
    KelvoTrace("%s\n", "Sync test result");
    KelvoTrace("%s\n", text);
    int result = bytes[6] * 126 + bytes[7];  // the unit counts 126 per high byte
    int slot;
    {
        std::lock_guard<SpinLock> guard(mStateLock);
        mSyncTestRunning.store(false, std::memory_order_relaxed);
        ZeroWatchdogLocked();
        slot = CurrentMachine();
        if (SlotInRange(slot) && result != mSyncSamples[slot].load(std::memory_order_relaxed)) {
            mSyncSamples[slot].store(result, std::memory_order_relaxed);
            if (mModelIndex[slot].load(std::memory_order_relaxed) != 0) StoreSlotSync(slot);
            PublishLocked();
        }
    }
    WritePublishedBlock(BlockWait::kForWriters);
    Post(kMsgSyncTest, 0);
    Post(kMsgLatencySamples, DetectedLatency(slot));
    Post(kMsgMachineType, MachineType(slot));
}

void CDeckhandKernel::HandleClockPulse(const unsigned char* bytes, size_t size) {
    if (size < 8 + 1) return;  // bytes 0..7, then the F7
    KelvoTrace("%s\n", "Clock Pulse");
    PostFull(kMsgTapeTime, int(bytes[6]) - 32, bytes[7]);  // minutes, seconds
}
