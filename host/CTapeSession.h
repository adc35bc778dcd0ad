#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CBenchSession.h"
#include "gui/CPoint.h"
#include "SharedSyncBlock.h"

// What a user varies in a tape-path session.
struct CTapeSessionOptions {
    int32_t mSampleRate = 44100;
    int32_t mBlockSize = 512;
    // The tape path's delay that the unit's sync test measures, in samples at 44.1 kHz.
    int32_t mSyncDelay = 4321;
    // Typed into Deckhand's offset field: what the user adds for the part of the tape path
    // that the sync test does not see.
    int32_t mUserOffset = 0;
    // That part, in samples at the session's rate (converters outside the unit's loop); the
    // tape route returns the clicks after the converted delay plus these. Unset: the offset,
    // so that the offset is what lines them up.
    int32_t mUnmeasured = kUnmeasuredAsOffset;
    static constexpr int32_t kUnmeasuredAsOffset = INT32_MIN;
    int32_t mLatencyMode = kLatencyModeTape;  // tape or direct
    double mSeconds = 5.0;                    // audio measured once the sync took effect
    bool mRunSyncTest = true;                 // false: keep the delays the session holds
    bool mUnitDrops = false;                  // the unit goes silent for a while, then returns
    std::string mLoadPath;                    // a session file to restore, or empty
    std::string mSavePath;                    // where to save the session at the end, or empty
    std::string mPictureFolder;               // where the editors' pictures go, or empty
    std::string mBundleFolder;                // holds Deckhand.bundle and Lockstep.bundle
    std::string mEmulatorPath;                // the trell-emulator command

    // Why these options cannot make a session; empty when they can.
    std::string Problem() const;
    // The tape delay converted to the session's rate, truncated, as Lockstep converts it.
    int32_t ConvertedDelay() const;
    // Frames the tape route holds the return: the converted delay and the unmeasured part.
    int64_t TapeRoute() const;
};

// One bench session along the tape path: a Deckhand and a Lockstep instance in one host, a
// TRELL emulator (a child process fed its commands on a pipe) on the MIDI service, a click
// track that goes through Deckhand "to tape" and returns into Lockstep, and the measured
// alignment of what Lockstep gives back once the host has compensated its reported latency.
//
// The main thread runs Run and is the session's user-interface thread; the session runs an
// audio thread of its own and a reader of the emulator's output.
class CTapeSession {
public:
    CTapeSession(CTapeSessionOptions options, std::FILE* log);
    ~CTapeSession();  // stops the audio, the instances and the emulator
    CTapeSession(const CTapeSession&) = delete;
    CTapeSession& operator=(const CTapeSession&) = delete;

    // The whole session. 0 when every measured click came back aligned, 1 otherwise (the log
    // says why).
    int Run();

    // Any thread, a signal handler too: the session winds down at its next step.
    void RequestStop() noexcept { mStopRequested.store(true, std::memory_order_relaxed); }

private:
    // One stretch of audio during which the block carried the session's sync.
    struct SyncWindow {
        uint64_t mStart = 0;  // frame at which Lockstep had polled the block
        uint64_t mEnd = 0;    // frame of the last check that still found it
        bool mOpen = false;
    };
    // The clicks judged in one window.
    struct WindowResult {
        uint64_t mJudged = 0;
        uint64_t mAligned = 0;
        uint64_t mMissing = 0;
        uint64_t mExtra = 0;
        int64_t mWorst = 0;  // the alignment furthest from 0, in samples
    };

    class CEmulator;
    class CBlockReader;

    bool Prepare();
    bool InsertInstances();
    bool StartAudio();
    void StopAudio();
    void AudioLoop() noexcept;

    // The user's steps in Deckhand's editor.
    bool ChoosePorts();
    bool ChooseFromMenu(const CPoint& field, const std::string& wanted, bool outputPart,
                        std::string* chosenText);
    bool ChooseLatencyMode();
    void TypeOffset();
    bool ConfirmMachine();
    bool RunSyncTest();

    // The user-interface thread's work between steps: idle calls, the emulator's output, the
    // block and Lockstep's output, then a few milliseconds' pause.
    void Pump();
    template <typename Condition>
    bool WaitFor(Condition condition, double wallSeconds);
    bool WaitForAudio(uint64_t frame, double wallSeconds);
    void ObserveEmulator();
    void ObserveBlock(uint64_t frameBeforeIdle);
    void ObserveOutput();
    bool BlockCarriesSync(const SharedSyncBlock& block) const;
    bool BlockWithholdsDelays(const SharedSyncBlock& block) const;
    int32_t LockstepOffset(const SharedSyncBlock& block) const;

    WindowResult Judge(const SyncWindow& window) const;
    int Report();
    void SavePictures();

    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint64_t Frames() const { return mFrames.load(std::memory_order_acquire); }
    bool Stopping() const { return mStopRequested.load(std::memory_order_relaxed); }

    const CTapeSessionOptions mOptions;
    std::FILE* const mLog;
    std::atomic<bool> mStopRequested{false};

    std::unique_ptr<CEmulator> mEmulator;
    std::unique_ptr<CBenchSession> mBench;
    std::unique_ptr<CBlockReader> mBlock;
    size_t mDeckhand = 0;
    size_t mLockstep = 1;
    int32_t mLockstepLatency = 0;
    int32_t mClickInterval = 0;  // frames between clicks
    int32_t mTapeDelay = 0;      // frames the tape path holds the return, in tape mode
    int32_t mMargin = 0;         // frames a change needs to reach Lockstep's audio

    // Shared with the audio thread.
    std::thread mAudio;
    std::atomic<bool> mStopAudio{false};
    std::atomic<uint64_t> mFrames{0};
    std::atomic<int> mSpeed{1};             // rendered audio per wall second: 1 is real time
    std::atomic<bool> mTapeRouted{true};    // the unit sends the return through the tape
    std::vector<uint64_t> mOutputClicks;    // frames of Lockstep's output clicks; audio writes
    std::atomic<size_t> mOutputClickCount{0};
    std::atomic<bool> mOutputOverflow{false};

    // The user-interface thread's view.
    SharedSyncBlock mLastBlock;
    bool mHaveBlock = false;
    bool mWindowsAllowed = false;
    bool mPendingWindow = false;
    uint64_t mLastGoodFrame = 0;
    std::vector<SyncWindow> mWindows;
    bool mUnitSilenced = false;  // from "ping off" on: the unit is meant to lose the sync
    size_t mLostSyncs = 0;       // windows closed while the unit was not meant to lose it
    bool mWithheldSeen = false;
    uint64_t mWithheldFrame = 0;
    size_t mOutputSeen = 0;
    uint64_t mLastOutputClick = 0;
    bool mOutputDelayed = false;
    size_t mPingAnswers = 0;
    bool mLogNextAnswer = false;
    size_t mSlotSelections = 0;
    size_t mTapeModeCommands = 0;  // tape mode on or off, as the unit heard them
    std::string mUnitOutPort;
    std::string mUnitInPort;
    // The silent stretch that Lockstep's output must show while the unit is not found.
    uint64_t mSilentFrom = 0;
    uint64_t mSilentTo = 0;
};
