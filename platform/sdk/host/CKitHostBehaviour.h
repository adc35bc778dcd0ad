#pragma once

#include <atomic>
#include <cstdint>

#include "sdk/CKitHost.h"

// A host's behaviour as a test or the bench host sets it: the values every plug-in it loads
// sees through the kit. Setters on any thread; the kit reads lock-free.
class CKitHostBehaviour : public CKitHost {
public:
    static constexpr int32_t kDefaultSampleRate = 44100;
    static constexpr int32_t kDefaultBlockSize = 512;
    static constexpr int32_t kCurrentMidiInterfaceVersion = 2;

    void SetSampleRate(int32_t rate) noexcept { mSampleRate.store(rate); }  // 0 allowed
    void SetBlockSize(int32_t frames) noexcept;  // a processing context with this block size
    void RemoveProcessingContext() noexcept { mHasContext.store(false); }
    void SetMidiNodeSetUpResult(int32_t result) noexcept { mMidiNodeResult.store(result); }
    void SetTransportPlaying(bool playing) noexcept { mPlaying.store(playing); }
    void SetMidiInterfaceVersion(int32_t version) noexcept { mMidiVersion.store(version); }

    // What the plug-ins did with the host (for tests and the bench host's report).
    int MidiNodesSetUp() const noexcept { return mNodesSetUp.load(); }
    int MidiNodesTornDown() const noexcept { return mNodesTornDown.load(); }
    int TransportWatchers() const noexcept { return mWatchers.load(); }  // attached now

    // CKitHost.
    int32_t GetSampleRate() const noexcept override { return mSampleRate.load(); }
    bool HasProcessingContext() const noexcept override { return mHasContext.load(); }
    int32_t GetContextBlockSize() const noexcept override { return mBlockSize.load(); }
    int32_t GetMidiInterfaceVersion() const noexcept override { return mMidiVersion.load(); }
    bool IsTransportPlaying() const noexcept override { return mPlaying.load(); }
    int32_t SetUpMidiNode(const char* name) noexcept override;
    void TearDownMidiNode() noexcept override;
    void TransportWatcherAttached() noexcept override;
    void TransportWatcherDetached() noexcept override;

private:
    std::atomic<int32_t> mSampleRate{kDefaultSampleRate};
    std::atomic<bool> mHasContext{true};
    std::atomic<int32_t> mBlockSize{kDefaultBlockSize};
    std::atomic<int32_t> mMidiNodeResult{0};
    std::atomic<bool> mPlaying{false};
    std::atomic<int32_t> mMidiVersion{kCurrentMidiInterfaceVersion};
    std::atomic<int> mNodesSetUp{0};
    std::atomic<int> mNodesTornDown{0};
    std::atomic<int> mWatchers{0};
};
