/*
 * Keeps the test plug-in's settings and remembers the rate, block size and latency it is given.
 * BuildChunk writes mSettings out through mChunk, ReleaseChunk lets that buffer go, and LoadChunk
 * parses bytes back into the same settings.
 */
#pragma once

#include <cstdint>

#include "CKelvoChunkBuffer.h"
#include "CKelvoSettings.h"

class CKelvoAudioPluginHost;

// Two chunk-stored integers behind the real settings registry and chunk builder; counts what
// reaches it from the shell.
class CTestbedKernel {
public:
    static constexpr int kGain = 0;
    static constexpr int kMode = 1;

    CTestbedKernel(CKelvoAudioPluginHost* host, int maximumLatency);
    ~CTestbedKernel();

    CKelvoSettings* GetSettings() { return &mSettings; }
    const uint8_t* BuildChunk(uint32_t* size);
    void ReleaseChunk() { mChunk.Release(); }
    int LoadChunk(const uint8_t* data, uint32_t size);  // 0 loaded, 1 refused
    void Init(long sampleRate, long blockSize);

    bool HoldsChunkBuffer() const { return mChunk.Data() != nullptr; }
    int BuildCalls() const { return mBuildCalls; }
    // Refused chunks count too, because LoadChunk raises the counter before it parses.
    int LoadCalls() const { return mLoadCalls; }
    int MaximumLatency() const { return mMaximumLatency; }
    long SampleRate() const { return mSampleRate; }
    long BlockSize() const { return mBlockSize; }
    CKelvoAudioPluginHost* Host() const { return mHost; }

private:
    // Not owned, and it must outlive the kernel, whose destructor still pushes a message to the
    // host's queue.
    CKelvoAudioPluginHost* mHost;
    int mMaximumLatency;
    CKelvoSettings mSettings;
    CKelvoChunkBuffer mChunk;
    int mBuildCalls = 0;
    int mLoadCalls = 0;
    long mSampleRate = 0;
    long mBlockSize = 0;
};
