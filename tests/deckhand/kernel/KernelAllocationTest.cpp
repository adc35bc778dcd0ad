// The kernel's audio-thread work allocates nothing: the watchdog's ticks in every state, the
// publications they trigger (the block, the settings, the queue posts) and the host-playing
// post. Neither does the MIDI receive thread's, once the kernel runs.

#include <gtest/gtest.h>

#include "support/AudioThreadAllocationGuard.h"
#include "BrokenSequences.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;
using KelvoTest::AudioThreadAllocations;
using KelvoTest::AudioThreadScope;

TEST(DeckhandKernelAllocation, AudioThreadWorkAllocatesNothing) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(48000, 512), 0);
    k.SetCurrentMachine(0);
    // A delay over the limit at 48 kHz, so that publications post the limit records too.
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 126, 124, 0xF7}));
    const Bytes ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
    int before = AudioThreadAllocations();
    for (int block = 0; block < 20000; ++block) {
        if (block % 3000 == 0) Feed(k, ping);  // the MIDI receive thread's, not counted
        if (block % 1000 == 0) k.SetOffsetSamples(block % 2000 == 0 ? 0 : -2000);
        if (block % 100 == 0) rig.host->Drain();
        AudioThreadScope audio;
        k.TickWatchdog(512);
        if (block % 500 == 0) k.NoteHostPlaying(block % 1000 == 0);
        if (block % 700 == 0) k.Publish();
    }
    EXPECT_EQ(AudioThreadAllocations(), before);
    EXPECT_GT(k.PingCount(), 0);
}

TEST(DeckhandKernelAllocation, TheGuardSeesAnAllocation) {
    static int* volatile kept;  // the compiler may not leave the allocations out
    int before = AudioThreadAllocations();
    {
        AudioThreadScope audio;
        kept = new int(5);
    }
    delete kept;
    kept = new int(6);  // not on the audio thread
    delete kept;
    EXPECT_EQ(AudioThreadAllocations(), before + 1);
}

namespace {
class DiscardingSink : public CDeckhandMidiSink {
public:
    void SendMidi(const unsigned char*, size_t) override {}
};
}  // namespace

// The guard's scope marks the thread that runs the parser here.
TEST(DeckhandKernelAllocation, MidiReceiveWorkAllocatesNothing) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.SetCurrentMachine(0);
    k.SetMachineType(0, 3);
    DiscardingSink sink;  // the rig's own sink records, and so allocates
    k.SetMidiSinkForTesting(&sink, 0);
    std::vector<std::vector<unsigned char>> deliveries;
    for (const BrokenSequence& sequence : BrokenSequences()) {
        Bytes joined = Joined(sequence.sent);
        deliveries.emplace_back(joined.begin(), joined.end());
    }
    for (Bytes message : {Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7}),              // ping
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0xF7}),              // test starts
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x22, 0x11, 0xF7}),  // result
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A, 0x05, 0xF7}),
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, 0x25, 0x1E, 0xF7}),  // clock
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x05, 0xF7}),              // 15 ips
                          Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1E, 0xF7})})             // model
        deliveries.emplace_back(message.begin(), message.end());
    int before = AudioThreadAllocations();
    for (int round = 0; round < 100; ++round) {
        AudioThreadScope receive;
        for (const std::vector<unsigned char>& delivery : deliveries) k.HandleMidiMessage(delivery);
    }
    EXPECT_EQ(AudioThreadAllocations(), before);
    EXPECT_EQ(k.PingCount(), 200);
    rig.host->Drain();
}
