#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <RtMidi.h>

#include "CKelvoChunkBuffer.h"
#include "CKelvoSyncBlockChannel.h"
#include "DeckhandConstants.h"
#include "KelvoMessage.h"

class CKelvoAudioPluginHost;
class CKelvoMessageLog;
class CKelvoMessageQueue;
class CKelvoSettings;
class CKelvoSharedMemory;

// Where the kernel's outgoing MIDI bytes go. The product sends through its RtMidiOut object;
// a test hands the kernel a sink of its own to see the bytes without a MIDI service. A sink
// may throw RtMidiError like RtMidiOut::sendMessage does.
class CDeckhandMidiSink {
public:
    virtual ~CDeckhandMidiSink() = default;
    virtual void SendMidi(const unsigned char* bytes, size_t size) = 0;
};

// Deckhand's device kernel: what Deckhand knows of the TRELL unit and the tape machine
// behind it, the MIDI link to the unit, the ping watchdog, the three machine slots with
// their models and measured delays, and the publication of the shared sync block.
//
// Threads. Construction, Init, the chunk calls, the port operations and the destructor run on
// the user-interface thread; TickWatchdog (and the publication it triggers) on the audio
// thread; HandleMidiMessage on the MIDI receive thread. The fields that more than one thread
// uses are atomics. Publish, the tick, the ping, the restart and the parser's updates of the
// fields they share are serialised by one short kernel critical section, a spin lock held for
// a few loads and stores and queue pushes only: never across the block's writer mutex, an
// RtMidi call, an allocation or I/O. So two publications never interleave and a ping is never
// lost against a tick. The audio thread only ever tries the lock: a tick that finds it taken
// keeps its frames for the next tick, and a publication it cannot make is made by the next
// tick.
//
// Publication runs in two steps. Under the spin lock it takes a snapshot of the whole block
// record, numbered in publication order; outside it the newest snapshot goes to the shared
// block through the channel, one kernel writer at a time. A publisher that finds another
// writer at work leaves its snapshot to it, and no snapshot is written over a newer one. The
// audio thread writes only when the channel's writer mutex is free at once, and otherwise
// leaves the snapshot to the next tick.
//
// The RtMidi objects and the port indexes are guarded by one mutex per direction; the
// output's is held around every send, so that a send never runs on a port that is being
// closed. The MIDI receive thread takes only the output's; nothing ever holds both, and the
// audio thread takes neither.
//
// Current machine slot. The slot normally is 0, 1 or 2. Other values are kept as they come
// (-1 before Init or after a failed Init, any value from a state chunk's entry 0, 3 from the
// older chunk form with b = 1.0) and mean "no machine": no slot array is indexed with them.
// Such a slot publishes a latency of 0 (the block's slot byte carries its low 8 bits, which a
// reader treats as no tape delay), selects no machine at a sync test, takes no model change
// and no sync-test result (the result still ends the test and posts model 0), and reads as
// model 0 and latency 0 through the getters.
// Final: nothing derives from it, so the non-virtual destructor is safe.
class CDeckhandKernel final {
public:
    // User-interface thread. latencyLimit: samples (the plug-in passes 16832).
    CDeckhandKernel(CKelvoAudioPluginHost* host, int latencyLimit);
    // User-interface thread. Not virtual: the plug-in object deletes it as a CDeckhandKernel.
    ~CDeckhandKernel();
    CDeckhandKernel(const CDeckhandKernel&) = delete;
    CDeckhandKernel& operator=(const CDeckhandKernel&) = delete;

    // User-interface thread (effect initialisation). Creates the MIDI objects, opens and maps
    // the shared block, takes the settings and reopens the saved ports. 0 when the MIDI
    // objects exist and the block is open; 1 otherwise (MIDI errors wait in the message log).
    virtual int Init(long sampleRate, long blockSize);

    // User-interface thread (the plug-in's idle): writes the preference entries out when a
    // sync result or a new offset changed them since the last write. The first of a run of
    // failed writes is reported in the message log; the entries are written again at the next
    // change and at destruction.
    void SaveChangedPreferences();

    // --- State chunk (user-interface thread) -------------------------------------------
    CKelvoSettings* GetSettings() { return mSettings; }
    const uint8_t* BuildChunk(uint32_t* size);
    void ReleaseChunk();
    // 0 loaded, 1 refused (shorter than 8 bytes, or framed data the registry refuses).
    int LoadChunk(const uint8_t* data, uint32_t size);

    // Display name of a model into text (at least 17 bytes); "Not Connected" while the unit
    // is not found, "ERR" for a model outside 0..10. User-interface thread.
    void TypeName(int model, char* text) const;
    // MIDI receive thread: store the slot's delay and model in the settings registry.
    void StoreSlotSync(int slot);
    // MIDI receive thread: the unit reported a model for the slot.
    void SetMachineType(int slot, int model);

    // --- Publication and watchdog ---------------------------------------------------------
    // MIDI receive or user-interface thread. Checks the latency limit, writes the whole shared
    // block (waiting for another process's writer if need be) and mirrors entries 0..4 into
    // the settings. No allocation.
    void Publish() noexcept;
    // Audio thread: Publish without waiting for anything. What cannot be done at once (the
    // kernel is busy, another writer holds the block) is done by the next TickWatchdog.
    void PublishFromAudioThread() noexcept;
    // User-interface thread (idle): writes a publication that the audio thread took on and
    // could not finish, for a host that has stopped rendering.
    void FlushPublication() noexcept { WritePublishedBlock(BlockWait::kForWriters); }
    // Audio thread, once per render after the first. frames: the block's length. Never waits:
    // a tick that finds the kernel busy is carried out, frames and all, by the next one.
    void TickWatchdog(long frames) noexcept;
    // MIDI receive thread, for each ping.
    void NotePing() noexcept;
    // User-interface thread (input port opened) and Publish.
    void RestartWatchdog() noexcept;
    // Any thread: the slot's delay at the session's rate, 0 while the unit is not found.
    int DetectedLatency(int slot) const noexcept;

    // --- MIDI ports (user-interface thread) -----------------------------------------------
    int OpenMidiOutput(int index);  // 0 open, 1 failed (logged) or no output object
    int OpenMidiInput(int index);   // the same; a new port restarts the watchdog
    int GetMidiOutputNames(std::vector<std::string>* names);
    int GetMidiInputNames(std::vector<std::string>* names);
    // Any thread: queues RtMidi's error text for the user; warnings are dropped.
    void LogMidiError(RtMidiError error);
    // 0 with the MIDI object of the direction, 1 without it (the index is then -1).
    int CloseMidiInput();
    int CloseMidiOutput();
    int GetMidiInputPort(int* port);
    int GetMidiOutputPort(int* port);
    int GetMidiInputCount(int* count);
    int GetMidiOutputCount(int* count);
    bool HasMidiInput() const;
    bool HasMidiOutput() const;

    // --- Outgoing commands ----------------------------------------------------------------
    // User-interface or MIDI receive thread. Sends nothing without an open output port or for
    // an index outside kCmdPrevBank..kCmdResetAlt.
    void SendCommand(int command);
    // User-interface thread.
    void SetAllArmed(bool on);
    void SetAudibleRewind(bool on);
    // The command's bytes as upper-case hex text; "" for an index outside 0..17.
    static const char* CommandText(int command);

    // --- Incoming messages (MIDI receive thread) ------------------------------------------
    // RtMidi's input callback; userData is the kernel.
    static void MidiInputCallback(double timeStamp, std::vector<unsigned char>* message,
                                  void* userData);
    // What RtMidi delivered as one message: it may hold several MIDI messages (a system-
    // exclusive message that lost its F7 is joined to the next), each handled on its own.
    void HandleMidiMessage(const std::vector<unsigned char>& message);
    void HandleMidiBytes(const unsigned char* bytes, size_t size);
    // Longer messages are none of the unit's and are ignored unread.
    static constexpr size_t kMaxMidiMessageBytes = 128;

    // --- State for the host operations and the plug-in (any thread; one load or store) ----
    int SampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
    int BlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
    void SetSampleRate(int rate) { mSampleRate.store(rate, std::memory_order_relaxed); }
    void SetBlockSize(int size) { mBlockSize.store(size, std::memory_order_relaxed); }
    int LatencyLimit() const { return mLatencyLimit; }
    int CurrentMachine() const { return mCurrentSlot.load(std::memory_order_relaxed); }
    void SetCurrentMachine(int slot) {
        mCurrentSlot.store(slot, std::memory_order_relaxed);
        mSlotHasValue.store(true, std::memory_order_relaxed);
    }
    int LatencyMode() const { return mLatencyMode.load(std::memory_order_relaxed); }
    void SetLatencyMode(int mode) { mLatencyMode.store(mode, std::memory_order_relaxed); }
    int OffsetSamples() const { return mUserOffset.load(std::memory_order_relaxed); }
    void SetOffsetSamples(int samples) {
        mUserOffset.store(samples, std::memory_order_relaxed);
        mOffsetHasValue.store(true, std::memory_order_relaxed);
    }
    bool AudibleRewind() const { return mAudibleRewind.load(std::memory_order_relaxed); }
    int TapeSpeed() const { return mTapeSpeed.load(std::memory_order_relaxed); }
    int PostRoll() const { return mPostRoll.load(std::memory_order_relaxed); }
    int MonitorMode() const { return mMonitorMode.load(std::memory_order_relaxed); }
    int SyncSamples(int slot) const;  // 0 for a slot outside 0..2
    int MachineType(int slot) const;  // 0 for a slot outside 0..2
    uint8_t ArmMask(int bank) const;  // 0 for a bank outside 0..8
    uint32_t WatchdogTimer() const { return mWatchdogTimer.load(std::memory_order_relaxed); }
    int ConnectionState() const { return mConnectionState.load(std::memory_order_relaxed); }
    int PingCount() const { return mPingCount.load(std::memory_order_relaxed); }
    bool SyncTestRunning() const { return mSyncTestRunning.load(std::memory_order_relaxed); }
    bool RewindToZeroActive() const { return mRewindToZero.load(std::memory_order_relaxed); }
    bool LatencyOverLimit() const { return mLatencyOverLimit.load(std::memory_order_relaxed); }
    bool ResetPending() const { return mResetPending.load(std::memory_order_relaxed); }
    bool HostPlaying() const { return mHostPlaying.load(std::memory_order_relaxed); }
    // Audio thread: the render saw the host transport start or stop; posts kMsgHostPlaying.
    void NoteHostPlaying(bool playing) noexcept;
    bool IsBlockMapped() const;
    // User-interface thread: notes in the message log, once, that another process cut the
    // shared block short (nothing is published from then until the next Init).
    void CheckSharedBlock();
    CKelvoMessageLog* GetMessageLog() const { return mMessageLog; }

    // Test seam: send through sink (not owned; null restores RtMidiOut) as if outputPort
    // were the open output port. User-interface thread, before any traffic.
    void SetMidiSinkForTesting(CDeckhandMidiSink* sink, int outputPort);
    // Test seam: runs body inside the kernel's critical section, as a thread in the middle of
    // a publication or a ping would be.
    void RunInCriticalSectionForTesting(const std::function<void()>& body);

private:
    // The kernel's short critical section. Held for a few steps only; see the class comment.
    class SpinLock {
    public:
        void lock() noexcept;  // not on the audio thread
        bool try_lock() noexcept { return !mFlag.test_and_set(std::memory_order_acquire); }
        void unlock() noexcept { mFlag.clear(std::memory_order_release); }

    private:
        std::atomic_flag mFlag = ATOMIC_FLAG_INIT;
    };
    enum class BlockWait { kForWriters, kNever };

    static bool SlotInRange(int slot) { return slot >= 0 && slot < kMachineSlotCount; }
    void PublishLocked() noexcept;
    void WritePublishedBlock(BlockWait wait) noexcept;
    void RestartWatchdogLocked() noexcept;
    void ZeroWatchdogLocked() noexcept;
    void AdvanceWatchdogLocked(int64_t frames) noexcept;
    int DetectedLatencyOf(int syncSamples) const noexcept;
    void Post(int32_t code, int32_t value) noexcept;
    void PostFull(int32_t code, int32_t value, int32_t value2) noexcept;
    void PostPrepared(KelvoMessage& record, int32_t value) noexcept;
    void DefineSettings();
    void NotePreferencesWritten(int saveResult);
    void TakeSlotsFromSettings(int speed);
    int CloseInputLocked();
    void SendBytesLocked(const unsigned char* bytes, size_t size);
    void ChangeTapeSpeed(int speed);
    void ChangeMachineModel(int model);
    void HandleOneMessage(const unsigned char* bytes, size_t size);
    // text: the message as hex text, for the trace.
    void HandleArmingStatus(const unsigned char* bytes, size_t size, const char* text);
    void HandleSyncResult(const unsigned char* bytes, size_t size, const char* text);
    void HandleClockPulse(const unsigned char* bytes, size_t size);
    void CloseAndDeleteMidi();
    void LogForeignSharedObject();

    CKelvoAudioPluginHost* mHost;
    CKelvoSharedMemory* mSharedBlock = nullptr;
    CKelvoSyncBlockChannel mBlockChannel;
    bool mBlockLossLogged = false;  // user-interface thread
    CKelvoSettings* mSettings = nullptr;
    CKelvoMessageLog* mMessageLog = nullptr;
    CKelvoMessageQueue* mMessageQueue = nullptr;
    RtMidiIn* mMidiIn = nullptr;    // guarded by mInputLock
    RtMidiOut* mMidiOut = nullptr;  // guarded by mOutputLock
    CDeckhandMidiSink* mSinkForTesting = nullptr;
    bool mCallbackInstalled = false;
    bool mPreferencesWriteFailed = false;  // user-interface thread; reported once per run
    mutable std::mutex mInputLock;
    mutable std::mutex mOutputLock;
    SpinLock mStateLock;

    std::atomic<int> mSampleRate{0};  // Hz
    std::atomic<int> mBlockSize{0};   // samples
    CKelvoChunkBuffer mChunk;
    const int mLatencyLimit;  // samples
    std::atomic<int> mMidiInPort{-1};
    std::atomic<int> mMidiOutPort{-1};
    std::atomic<int> mCurrentSlot{-1};
    std::atomic<int> mLatencyMode{0};
    std::atomic<bool> mAudibleRewind{false};
    std::atomic<int> mUserOffset{-1};  // samples
    // Whether the slot and the offset hold a value (from the settings, a state chunk or the
    // editor) rather than the -1 they start with. Publish mirrors them into the settings only
    // then: after a failed Init the -1 would otherwise replace the saved slot in the chunk and
    // the user's offset in the preferences.
    std::atomic<bool> mSlotHasValue{false};
    std::atomic<bool> mOffsetHasValue{false};
    std::atomic<int> mTapeSpeed{-1};
    std::atomic<int> mPostRoll{-1};
    std::atomic<int> mMonitorMode{-1};
    std::atomic<int> mSyncSamples[kMachineSlotCount] = {{-1}, {-1}, {-1}};  // at 44.1 kHz
    std::atomic<int> mModelIndex[kMachineSlotCount] = {{-1}, {-1}, {-1}};
    std::atomic<uint32_t> mWatchdogTimer{0};  // ms
    // What the timer has not counted yet of the blocks so far, in 1/sample-rate ms (below the
    // rate), so that the timer follows rendered time exactly. Guarded by mStateLock.
    uint32_t mWatchdogRemainder = 0;
    // Frames of the ticks that found the kernel busy; the next tick counts them (added by the
    // audio thread, dropped by a zeroing of the timer).
    std::atomic<int64_t> mDeferredFrames{0};
    // The render could not take the lock for its publication; the next tick makes it.
    std::atomic<bool> mPublishDeferred{false};
    std::atomic<int> mConnectionState{kConnRestart};
    std::atomic<int> mPingCount{0};
    std::atomic<bool> mSyncTestRunning{false};
    std::atomic<bool> mRewindToZero{false};
    std::atomic<uint8_t> mArmBytes[kArmBankCount] = {};
    // Prepared records; the first two are filled under mStateLock, the third on the audio
    // thread only.
    KelvoMessage mConnectionRecord{kMsgConnectionState, 0, 0};
    KelvoMessage mLatencyRecord{kMsgLatencyOutOfRange, 0, 0};
    KelvoMessage mHostPlayingRecord{kMsgHostPlaying, 0, 0};
    // The newest snapshot of the block record and its number (guarded by mStateLock; the
    // number is also read without it), the number of the last one written to the block, and
    // whether a thread is writing one now.
    uint8_t mSnapshot[SharedSyncBlock::kSize] = {};
    std::atomic<uint64_t> mSnapshotNumber{0};
    std::atomic<uint64_t> mWrittenNumber{0};
    std::atomic<bool> mBlockWriterBusy{false};
    // A state chunk is being restored: publications leave settings entries 0..3 alone, so that
    // they cannot replace the chunk's values between the parse and their reading. Guarded by
    // mStateLock.
    bool mRestoringChunk = false;
    std::atomic<bool> mLatencyOverLimit{false};
    std::atomic<bool> mResetPending{false};
    std::atomic<bool> mHostPlaying{false};
};
