#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/host/CKitBundle.h"
#include "sdk/host/CKitHostBehaviour.h"
#include "sdk/host/CKitInstance.h"

class CHostWindow;

// The bench host's session: loaded bundles, the inserted instances (a mono chain, in the
// order of insertion), an audio thread that renders the chain block after block, and the
// user-interface work (idle, editor windows, session files) on the thread that owns the
// session, which is the platform's main thread in kelvo-bench.
//
// Session file (all integers little-endian):
//   "KLVOSESS" | version u32 (1) | instance count u32 |
//   per instance: name length u16 | plug-in name | effect type u32 | chunk count u32 |
//                 per chunk: chunk ID u32 | record length u32 | the kit's chunk record
// An instance is restored into a loaded bundle whose plug-in has that name.
class CBenchSession {
public:
    static constexpr int32_t kDefaultSampleRate = 44100;
    static constexpr int32_t kDefaultBlockSize = 512;
    static constexpr int32_t kMaximumBlockSize = 8192;

    CBenchSession();
    ~CBenchSession();  // stops the audio, destroys the instances, then closes the bundles
    CBenchSession(const CBenchSession&) = delete;
    CBenchSession& operator=(const CBenchSession&) = delete;

    // How the host behaves for every plug-in; set before inserting instances.
    CKitHostBehaviour& Host() { return mHost; }

    // 0, or the loader's error with its reason in *error.
    int32_t LoadBundle(const std::string& bundlePath, std::string* error);
    size_t BundleCount() const { return mBundles.size(); }
    const KitRegistration& Registration(size_t bundle) const;
    // Each effect type of the bundle, one line per value.
    static std::string DescribeRegistration(const KitRegistration& registration);

    // Creates an instance of a loaded bundle, runs its effect initialisation and opens its
    // editor in a headless window (or a window on the display when windows are asked for).
    // 0, or the error of the step that failed (the instance is then not kept).
    int32_t InsertInstance(size_t bundle, int32_t effectType = 0);
    size_t InstanceCount() const { return mInstances.size(); }
    CKitInstance& Instance(size_t index) { return *mInstances[index]->mInstance; }
    const std::string& InstanceName(size_t index) const { return mInstances[index]->mName; }
    void SetWindowsOnDisplay(bool onDisplay) { mWindowsOnDisplay = onDisplay; }
    // The window the instance's editor is open in; null when it has no editor window.
    CHostWindow* Window(size_t index) const { return mInstances[index]->mWindow; }

    // The audio thread: renders a 440 Hz tone through the chain, blockSize frames at a time,
    // paced at the host's sample rate or as fast as it can; stops by itself after maxBlocks
    // (0: until StopAudio). Instances may not be inserted while it runs.
    bool StartAudio(int32_t blockSize, bool paced, uint64_t maxBlocks = 0);
    void StopAudio();
    bool AudioRunning() const { return mAudio.joinable(); }
    uint64_t BlocksRendered() const { return mBlocksRendered.load(std::memory_order_acquire); }
    float OutputPeak() const { return mOutputPeak.load(std::memory_order_relaxed); }

    // User-interface thread: one idle call per instance and the windows' pending events.
    void Idle();
    // Starts the audio, idles every 10 ms until the audio thread has rendered blocks blocks,
    // and stops it.
    void Run(uint64_t blocks, int32_t blockSize, bool paced);
    // One block through the chain on the calling thread, while the audio thread is stopped.
    void RenderChain(const float* input, float* output, int32_t frames);

    // User-interface thread. 0, or kKitErrGeneral with the reason in *error; a session that
    // cannot be read restores nothing.
    int32_t SaveSession(const std::string& path, std::string* error);
    int32_t RestoreSession(const std::string& path, std::string* error);

private:
    struct Inserted {
        std::unique_ptr<CKitInstance> mInstance;
        CHostWindow* mWindow = nullptr;
        size_t mBundle = 0;
        int32_t mEffectType = 0;
        std::string mName;
    };

    void AudioLoop(int32_t blockSize, bool paced, uint64_t maxBlocks);
    void Remove(Inserted* inserted);

    CKitHostBehaviour mHost;
    std::vector<std::unique_ptr<CKitBundle>> mBundles;
    std::vector<std::unique_ptr<Inserted>> mInstances;
    bool mWindowsOnDisplay = false;
    std::thread mAudio;
    std::atomic<bool> mStopAudio{false};
    std::atomic<uint64_t> mBlocksRendered{0};
    std::atomic<float> mOutputPeak{0.0f};
};
