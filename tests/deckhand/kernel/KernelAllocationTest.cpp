// The kernel's audio-thread work allocates nothing: the watchdog's ticks in every state, the
// publications they trigger (the block, the settings, the queue posts) and the host-playing
// post.

#include <gtest/gtest.h>

#include "support/AudioThreadAllocationGuard.h"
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
        if (block % 3000 == 0) Feed(k, ping);  // MIDI receive thread's work: may allocate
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
