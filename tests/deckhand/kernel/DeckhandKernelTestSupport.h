#pragma once

// What the kernel tests share: a small plug-in host part, a sink that records what the kernel
// sends, a reader of the shared block and helpers for the queue and the message log.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "KelvoMessage.h"

namespace DeckhandTest {

using Bytes = std::vector<uint8_t>;

// How often the kernels asked for an editor refresh: kernel tests only, where
// CKelvoAudioPluginHost::RefreshEditor is a counter (KernelTestRefresh.cpp).
int RefreshCount();

// The plug-in's host part as the kernel sees it: a queue of 256 slots of 12 bytes; the
// kernel, once given, is deleted with the host.
class TestHost : public CKelvoAudioPluginHost {
public:
    TestHost();
    ~TestHost() override;
    void SetKernel(CDeckhandKernel* kernel) { mKernel = kernel; }
    // Takes every queued record (size as pushed is not kept: value2 is 0 for short pushes).
    std::vector<KelvoMessage> Drain();
};

// Records every message the kernel sends; can throw an RtMidiError on the next send.
class RecordingSink : public CDeckhandMidiSink {
public:
    void SendMidi(const unsigned char* bytes, size_t size) override;
    std::vector<Bytes> Sent();
    void Clear();
    void ThrowOnNextSend(RtMidiError::Type type);
    std::function<void()> mOnSend;  // runs before recording (the test's look at the block)

private:
    std::mutex mLock;
    std::vector<Bytes> mSent;
    bool mThrow = false;
    RtMidiError::Type mThrowType = RtMidiError::UNSPECIFIED;
};

// A reader of this run's shared block, through the torn-read-safe channel.
class BlockReader {
public:
    BlockReader();
    ~BlockReader();
    bool Read(Bytes* bytes);  // 25 bytes
    Bytes ReadOrEmpty();
    void WriteZeros();  // as another writer would

private:
    CKelvoSharedMemory mMemory;
    CKelvoSyncBlockChannel mChannel;
    CKelvoSharedMemory mWriterMemory;
    CKelvoSyncBlockChannel mWriterChannel;
};

// A state chunk in the current (framed) form with the given {index, value} integer entries.
Bytes FramedChunk(std::initializer_list<std::pair<int, int32_t>> entries);

// The 25 bytes of a block record.
Bytes BlockBytes(int32_t offset, int32_t d0, int32_t d1, int32_t d2, uint8_t mode,
                 uint8_t m0, uint8_t m1, uint8_t m2, uint8_t slot);

// Shows the log's queued alerts through a recording presenter; returns their texts.
std::vector<std::string> TakeAlerts(CDeckhandKernel& kernel);

// A kernel on a test host, not initialised; messages the kernel sends go to sink as if port 0
// of the output were open.
// Its preference entries start at 0 and are 0 again when it is destroyed, so that no test
// leaves values in the domain for the next.
struct KernelRig {
    KernelRig();
    ~KernelRig();
    RecordingSink sink;  // outlives the kernel
    std::unique_ptr<TestHost> host;
    CDeckhandKernel* kernel;  // owned by host
};

Bytes Message(std::initializer_list<int> bytes);
Bytes CommandBytes(int command);
void Feed(CDeckhandKernel& kernel, const Bytes& bytes);
std::string Describe(const std::vector<KelvoMessage>& records);

}  // namespace DeckhandTest

// Records compare and print whole.
inline bool operator==(const KelvoMessage& a, const KelvoMessage& b) {
    return a.code == b.code && a.value == b.value && a.value2 == b.value2;
}
void PrintTo(const KelvoMessage& record, std::ostream* out);
