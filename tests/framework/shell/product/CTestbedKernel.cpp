#include "CTestbedKernel.h"

#include <new>

#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "KelvoMessage.h"
#include "TestbedProbe.h"

TestbedProbe& Testbed() {
    static TestbedProbe probe;
    return probe;
}

CTestbedKernel::CTestbedKernel(CKelvoAudioPluginHost* host, int maximumLatency)
    : mHost(host), mMaximumLatency(maximumLatency), mSettings("test", "testbed", 2, 0, "TESTBED1") {
    if (Testbed().mFailKernelConstruction) {
        std::get_new_handler()();  // as the allocator does when memory runs out
    }
    mSettings.DefineInt(kGain, "Gain", 3, false);
    mSettings.DefineInt(kMode, "Mode", 0, false);
    mSettings.SetInt(kGain, 3);
    mSettings.SetInt(kMode, 0);
}

CTestbedKernel::~CTestbedKernel() {
    // The queue must still take records here: the MIDI thread of a real kernel posts until
    // its destructor has stopped it.
    KelvoMessage last{kMsgTapeSpeed, 0, 0};
    mHost->GetMessageQueue()->Push(&last, sizeof last);
    if (Testbed().mDestroyed) {
        Testbed().mDestroyed("kernel");
    }
}

const uint8_t* CTestbedKernel::BuildChunk(uint32_t* size) {
    ++mBuildCalls;
    return mChunk.Build(mSettings, size);
}

int CTestbedKernel::LoadChunk(const uint8_t* data, uint32_t size) {
    ++mLoadCalls;
    return mSettings.ParseChunk(data, size);
}

void CTestbedKernel::Init(long sampleRate, long blockSize) {
    mSampleRate = sampleRate;
    mBlockSize = blockSize;
}
