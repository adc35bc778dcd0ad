/*
 * Supplies the pieces the kernel tests are built from: a host with a message queue, a sink that
 * records MIDI instead of sending it, access to the shared block, and helpers that build or print
 * bytes and records. KernelRig joins them: its host holds the kernel and deletes it, and its sink
 * stands in for the output port. Tests feed bytes in through Feed, then read the results from the
 * sink, the queue, the block and the alerts.
 */
#include "DeckhandKernelTestSupport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "CKelvoMessageLog.h"
#include "CKelvoSettings.h"
#include "os/OSAlert.h"

namespace {

// Each test program uses a shared block of its own, so that tests never touch a running
// session's block nor each other's; both objects are removed when the program ends.
class SharedBlockEnvironment : public testing::Environment {
public:
    // The process id keeps programs running at the same time apart. The name is set in the
    // constructor, which runs during static initialisation, so it is in place before the first
    // test opens the block.
    SharedBlockEnvironment() {
        char name[64];
        std::snprintf(name, sizeof name, "/kelvo-deckhand-test-%d", int(getpid()));
        mName = name;
        CKelvoSharedMemory::SetObjectNameForTesting(mName);
    }
    void TearDown() override {
        shm_unlink(mName.c_str());
        // The second object has the same name with .seq added and needs its own unlink, or it
        // would outlive the program.
        shm_unlink((mName + ".seq").c_str());
    }

private:
    std::string mName;
};

// googletest takes ownership of the environment and deletes it, so nothing here may.
[[maybe_unused]] testing::Environment* const gSharedBlockEnvironment =
    testing::AddGlobalTestEnvironment(new SharedBlockEnvironment);

}  // namespace

namespace DeckhandTest {

TestHost::TestHost() { mMessageQueue = new CKelvoMessageQueue(256, 12); }

// The kernel goes first, while the queue it was given through the host still exists.
TestHost::~TestHost() {
    delete mKernel;
    mKernel = nullptr;
    delete mMessageQueue;
    mMessageQueue = nullptr;
}

std::vector<KelvoMessage> TestHost::Drain() {
    std::vector<KelvoMessage> records;
    while (!mMessageQueue->IsEmpty()) {
        // Copied before Pop, which ends the life of the front record.
        records.push_back(*mMessageQueue->Front());
        mMessageQueue->Pop();
    }
    return records;
}

// The hook runs before the lock is taken, so it may itself call Sent or Clear without a deadlock.
// A requested failure is used up by one send, and that message isn't recorded.
void RecordingSink::SendMidi(const unsigned char* bytes, size_t size) {
    if (mOnSend) mOnSend();
    std::lock_guard<std::mutex> guard(mLock);
    if (mThrow) {
        mThrow = false;
        throw RtMidiError("the test's send failure", mThrowType);
    }
    mSent.emplace_back(bytes, bytes + size);
}

std::vector<Bytes> RecordingSink::Sent() {
    std::lock_guard<std::mutex> guard(mLock);
    return mSent;
}

void RecordingSink::Clear() {
    std::lock_guard<std::mutex> guard(mLock);
    mSent.clear();
}

void RecordingSink::ThrowOnNextSend(RtMidiError::Type type) {
    std::lock_guard<std::mutex> guard(mLock);
    mThrow = true;
    mThrowType = type;
}

// Maps the block twice, read-only for reading and writable for WriteZeros. A channel is attached
// only if its memory both opened and mapped.
BlockReader::BlockReader() {
    if (mMemory.Open(SharedSyncBlock::kSize) == 0 && mMemory.MapReadOnly() == 0)
        mChannel.Attach(mMemory);
    if (mWriterMemory.Open(SharedSyncBlock::kSize) == 0 && mWriterMemory.Map() == 0)
        mWriterChannel.Attach(mWriterMemory);
}

BlockReader::~BlockReader() {
    mChannel.Close();
    mMemory.Close();
    mWriterChannel.Close();
    mWriterMemory.Close();
}

// A read can miss while a writer is at work, so it is tried up to 1000 times; after that the
// result is false and the bytes mean nothing.
bool BlockReader::Read(Bytes* bytes) {
    bytes->assign(SharedSyncBlock::kSize, 0);
    for (int attempt = 0; attempt < 1000; ++attempt)
        if (mChannel.TryReadWholeBytes(bytes->data())) return true;
    return false;
}

Bytes BlockReader::ReadOrEmpty() {
    Bytes bytes;
    if (!Read(&bytes)) bytes.clear();
    return bytes;
}

void BlockReader::WriteZeros() {
    const uint8_t zeros[SharedSyncBlock::kSize] = {};
    mWriterChannel.WriteWholeBytes(zeros);
}

// As the settings registry writes it: marker, the integer entries, no string entries, marker.
Bytes FramedChunk(std::initializer_list<std::pair<int, int32_t>> entries) {
    // One entry gives 26 bytes: marker 8, count 2, entry 6, string count 2, marker 8. Index and
    // count fill only the low byte of their two, so both must stay below 256.
    Bytes data(kDeckhandChunkMarker, kDeckhandChunkMarker + 8);
    data.push_back(uint8_t(entries.size()));
    data.push_back(0);
    for (auto [index, value] : entries) {
        data.push_back(uint8_t(index));
        data.push_back(0);
        for (int shift = 0; shift < 32; shift += 8) data.push_back(uint8_t(uint32_t(value) >> shift));
    }
    data.push_back(0);
    data.push_back(0);
    data.insert(data.end(), kDeckhandChunkMarker, kDeckhandChunkMarker + 8);
    return data;
}

// Four tag bytes, four 32-bit values with the low byte first and five single bytes make 25. A
// delay of 646, or 0x286, becomes 86 02 00 00.
Bytes BlockBytes(int32_t offset, int32_t d0, int32_t d1, int32_t d2, uint8_t mode, uint8_t m0,
                 uint8_t m1, uint8_t m2, uint8_t slot) {
    Bytes bytes = {'y', '3', '4', 'd'};
    for (int32_t value : {offset, d0, d1, d2}) {
        uint32_t bits = uint32_t(value);
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(bits >> shift));
    }
    for (uint8_t value : {mode, m0, m1, m2, slot}) bytes.push_back(value);
    return bytes;
}

// Shows the pending log entries through a presenter that only collects their text, so no dialog
// waits for an answer. The earlier presenter has to be put back, because the temporary one refers
// to a local vector.
std::vector<std::string> TakeAlerts(CDeckhandKernel& kernel) {
    std::vector<std::string> texts;
    OSAlertPresenter previous = OSSetAlertPresenter([&texts](const OSAlertRequest& request) {
        texts.push_back(request.explanation);
        return kOSAlertItemDefault;
    });
    if (kernel.GetMessageLog()) kernel.GetMessageLog()->ShowPending();
    OSSetAlertPresenter(previous);
    return texts;
}

namespace {
void ResetPreferenceEntries(CDeckhandKernel& kernel) {
    for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i)
        kernel.GetSettings()->SetInt(i, 0);
}
}  // namespace

// Preference entries are zeroed at both ends of a rig's life, so values from one test don't reach
// the next. Port 0 makes the kernel treat the sink as open.
KernelRig::KernelRig() : host(new TestHost) {
    kernel = new CDeckhandKernel(host.get(), 16832);
    host->SetKernel(kernel);
    ResetPreferenceEntries(*kernel);
    kernel->SetMidiSinkForTesting(&sink, 0);
}

KernelRig::~KernelRig() { ResetPreferenceEntries(*kernel); }

Bytes Message(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(uint8_t(b));
    return out;
}

// Turns the command's hex text into bytes, two digits at a time: "F07F" gives F0 7F. A single
// digit left at the end is ignored.
Bytes CommandBytes(int command) {
    std::string text = CDeckhandKernel::CommandText(command);
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

void Feed(CDeckhandKernel& kernel, const Bytes& bytes) {
    kernel.HandleMidiMessage(std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

std::string Describe(const std::vector<KelvoMessage>& records) {
    std::ostringstream out;
    for (const KelvoMessage& r : records) out << "{" << r.code << "," << r.value << "," << r.value2 << "} ";
    return out.str();
}

}  // namespace DeckhandTest

// googletest finds this by argument-dependent lookup when a comparison fails, so it must stay in
// the namespace of KelvoMessage.
void PrintTo(const KelvoMessage& record, std::ostream* out) {
    *out << "{" << record.code << ", " << record.value << ", " << record.value2 << "}";
}
