#pragma once

// A stand-in TRELL unit on the machine's MIDI service: it pings, answers a reset with
// "reset complete" and the arming status, sends any of the unit's reports when asked, runs
// sync tests with a chosen result, and records every message a host sends it.
//
// Ports. By default the emulator opens two virtual ports, "<client>:TRELL Out" (what the unit
// says; a host's MIDI input opens it) and "<client>:TRELL In" (what the unit hears; a host's
// MIDI output opens it). A host that opens ports by their index in RtMidi's port list finds
// them by name: iterate RtMidiIn::getPortName (or RtMidiOut::getPortName) over
// 0 .. getPortCount() - 1 and take the index whose name contains "TRELL Out" (or "TRELL In");
// FindPort does exactly that. Alternatively the emulator connects itself to a peer's ports by
// name (TrellEmulatorOptions::mPeerInput / mPeerOutput). Ports are opened with KelvoMidiApi().
//
// Threads: every public method may be called from any thread except the MIDI receive thread
// (RtMidi's callback); Open and Close from the thread that owns the emulator. The emulator runs
// one thread of its own, which sends the pings and every scheduled report.

#include "TrellMessages.h"
#include "midi/KelvoMidiService.h"

#include <RtMidi.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using TrellClock = std::chrono::steady_clock;

// One message the emulator received from a host.
struct TrellReceived {
    TrellClock::time_point mTime;  // when the MIDI receive thread handed it over
    TrellBytes mBytes;
    TrellCommand mCommand = TrellCommand::kUnknown;
};

struct TrellEmulatorOptions {
    std::string mClientName = KelvoMidiClientName("TRELL Emulator");  // "TRELL Emulator <pid>"
    std::string mOutPortName = "TRELL Out";  // the unit's output
    std::string mInPortName = "TRELL In";    // the unit's input
    // When not empty, "TRELL Out" is connected to the peer's input port whose name contains
    // mPeerInput (and "TRELL In" to the peer's output port containing mPeerOutput) instead of
    // waiting as a virtual port for the peer to open it.
    std::string mPeerInput;
    std::string mPeerOutput;
    int mPingIntervalMs = 1000;  // milliseconds between pings, 1 to 60000
    bool mPinging = true;
    int mSyncDelay = 0;        // result of a sync test started without one, in samples
    int mSyncPauseMs = 500;    // between "Sync test started" and the result
    int mModel = -1;           // machine model 1 to 10 reported at first contact; else none
    int mTapeSpeed = -1;       // tape speed index 0 to 2 reported at first contact; else none
};

class CTrellEmulator {
public:
    explicit CTrellEmulator(TrellEmulatorOptions options = {});
    ~CTrellEmulator();
    CTrellEmulator(const CTrellEmulator&) = delete;
    CTrellEmulator& operator=(const CTrellEmulator&) = delete;

    // Opens the ports and starts the emulator's thread. false, with the reason in *error,
    // when the MIDI service cannot give the ports (no JACK server, no such peer port); the
    // emulator is then closed and may be opened again.
    bool Open(std::string* error);
    // Stops the thread and deletes the ports by the settle rule; waits about 20 ms.
    void Close();
    bool IsOpen() const { return mOpen.load(); }
    const TrellEmulatorOptions& Options() const { return mOptions; }

    // Pinging. Turning it off makes the unit go silent; turning it on pings at once.
    void SetPinging(bool on);
    void SetPingIntervalMs(int milliseconds);
    bool SendPing();  // one ping now, besides the regular ones
    std::size_t PingsSent() const;

    // Sends one message now. false when closed or when RtMidi refused it (LastError says why).
    bool Send(const TrellBytes& message);
    // Sends "Sync test started" now and the result for delaySamples pauseMs later. false, and
    // nothing sent, for a delay the result cannot carry (0 to kTrellLargestSyncDelay) or when
    // closed.
    bool StartSyncTest(int delaySamples, int pauseMs);
    bool StartSyncTest();  // with the options' delay and pause

    // The arming state that the unit reports. SetArmMask: false for a bank or mask out of range.
    bool SetArmMask(int bank, int mask);
    int ArmMask(int bank) const;  // -1 for a bank out of range
    // The arming status of every bank, then "update track arming status complete".
    bool SendArmingStatus();

    // What was received, oldest first; the log keeps the latest kLogLimit messages.
    static constexpr std::size_t kLogLimit = 100000;
    std::vector<TrellReceived> Received() const;
    // Messages numbered from `sequence` on (0 is the first received since construction), as
    // far as the log still holds them; *next gets the number to ask for next time.
    std::vector<TrellReceived> ReceivedSince(std::size_t sequence,
                                             std::size_t* next = nullptr) const;
    std::size_t ReceivedTotal() const;  // messages received since construction
    std::size_t CountOf(TrellCommand command) const;
    std::size_t CountOf(const TrellBytes& message) const;
    std::optional<TrellClock::time_point> LastReceived(TrellCommand command) const;
    void ClearReceived();  // forgets the log and the counts
    // Waits until `count` messages of that command have arrived (counted since construction or
    // the last ClearReceived); true when they did within the timeout.
    bool WaitForCount(TrellCommand command, std::size_t count,
                      std::chrono::milliseconds timeout) const;
    bool WaitForMessage(const TrellBytes& message, std::chrono::milliseconds timeout) const;
    // Waits until more than `sequence` messages have been received in total.
    bool WaitForReceived(std::size_t sequence, std::chrono::milliseconds timeout) const;

    std::string LastError() const;

    // The service's full names of the emulator's two ports while open ("TRELL Emulator 1234:TRELL
    // Out" or, when JACK renamed the client, "TRELL Emulator 1234-01:TRELL Out"); empty when
    // closed.
    std::string OutPortFullName() const;
    std::string InPortFullName() const;

    // The index of the first port of that RtMidi object whose name contains fragment; -1 when
    // there is none or RtMidi fails to list.
    static int FindPort(RtMidi& midi, const std::string& fragment);

private:
    struct CScheduled {
        TrellClock::time_point mDue;
        TrellBytes mBytes;
    };

    static void ReceiveCallback(double timeStamp, std::vector<unsigned char>* message,
                                void* emulator);
    void Receive(const std::vector<unsigned char>& message);  // MIDI receive thread
    void ScheduleLocked(TrellClock::time_point due, TrellBytes bytes);
    void ScheduleArmingStatusLocked(TrellClock::time_point due);
    void Run();  // the emulator's thread
    bool SendBytes(const TrellBytes& bytes);
    void SetError(const std::string& text);
    static std::string FindOwnPort(RtMidi& lister, const std::string& client,
                                   const std::string& port);

    const TrellEmulatorOptions mOptions;

    // The RtMidi objects; mOutputLock serialises every send against Open and Close.
    mutable std::mutex mOutputLock;
    RtMidiIn* mInput = nullptr;
    RtMidiOut* mOutput = nullptr;
    std::atomic<bool> mOpen{false};

    // Everything below is guarded by mLock; mChanged wakes the thread and the waiters.
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    bool mStopping = false;
    bool mPinging;
    int mPingIntervalMs;
    TrellClock::time_point mNextPing;
    std::size_t mPingsSent = 0;
    std::vector<CScheduled> mSchedule;
    std::array<int, kTrellBankCount> mArmMasks{};
    bool mContacted = false;
    std::deque<TrellReceived> mLog;
    std::size_t mLogFirst = 0;  // sequence number of mLog.front()
    std::size_t mReceivedTotal = 0;
    static constexpr std::size_t kCommandKinds = static_cast<std::size_t>(TrellCommand::kNote2) + 1;
    std::array<std::size_t, kCommandKinds> mCounts{};
    std::array<std::optional<TrellClock::time_point>, kCommandKinds> mLastTimes{};
    std::string mLastError;

    std::thread mThread;
};
