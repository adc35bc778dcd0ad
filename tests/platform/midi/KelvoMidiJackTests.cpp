// RtMidi on the private JACK server of the test run: objects made with the project's MIDI
// service carry traffic, and deleting them by the settle rule straight after traffic is safe.
#include "midi/KelvoMidiService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Received messages, handed over from the JACK process thread.
struct CInbox {
    std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<std::vector<unsigned char>> mMessages;

    // MIDI receive thread.
    static void Receive(double, std::vector<unsigned char>* message, void* inbox) {
        auto* self = static_cast<CInbox*>(inbox);
        std::lock_guard<std::mutex> hold(self->mLock);
        self->mMessages.push_back(*message);
        self->mArrived.notify_all();
    }

    bool WaitFor(const std::vector<unsigned char>& wanted, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(mLock);
        return mArrived.wait_for(hold, timeout, [&] {
            for (const auto& m : mMessages) {
                if (m == wanted) return true;
            }
            return false;
        });
    }
};

int FindPort(RtMidi& midi, const std::string& fragment) {
    for (unsigned i = 0; i < midi.getPortCount(); ++i) {
        if (midi.getPortName(i).find(fragment) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

TEST(KelvoMidiJack, RunsOnThePrivateServer) {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(std::string(server).rfind("kelvo-", 0), 0u) << server;
    const char* noStart = std::getenv("JACK_NO_START_SERVER");
    ASSERT_NE(noStart, nullptr);
    EXPECT_STREQ(noStart, "1");
}

// Each round makes a fresh pair, passes a system-exclusive message, and deletes the pair at
// once, with its ports still open and the JACK thread just busy: the case that crashes when
// the objects are deleted without the settle.
TEST(KelvoMidiJack, SettledDeleteAfterTrafficIsSafe) {
    const std::vector<unsigned char> ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        CInbox inbox;
        auto* input = new RtMidiIn(KelvoMidiApi(), KelvoMidiClientName("Kelvo Settle Test"));
        auto* output = new RtMidiOut(KelvoMidiApi(), KelvoMidiClientName("Kelvo Settle Test"));
        input->setCallback(&CInbox::Receive, &inbox);
        input->ignoreTypes(false, true, true);
        input->openVirtualPort("Settle In");
        int target = FindPort(*output, "Settle In");
        ASSERT_GE(target, 0);
        output->openPort(static_cast<unsigned>(target), "Settle Out");

        // JACK MIDI may drop a message now and then: send again until one arrives.
        bool arrived = false;
        for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
            output->sendMessage(&ping);
            arrived = inbox.WaitFor(ping, std::chrono::milliseconds(250));
        }
        EXPECT_TRUE(arrived);
        output->sendMessage(&ping);  // still in flight while the pair goes
        KelvoMidiSettleBeforeDelete(input, output);
    }
}

}  // namespace
