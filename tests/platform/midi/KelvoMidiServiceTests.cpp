/*
 * Checks which RtMidi API the MIDI service picks and that its delete helper takes null pointers.
 * The table test hands KelvoMidiChooseApi made-up API lists and a made-up sequencer answer, so its
 * rows do not depend on the machine. The tests after it ask the real machine through KelvoMidiApi.
 */
#include "midi/KelvoMidiService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace {

struct ChoiceCase {
    const char* what;
    std::vector<RtMidi::Api> compiled;
    bool haveAlsaSequencer;
    RtMidi::Api expected;
};

// List order is the order of preference, with two exceptions: ALSA is passed over without a
// sequencer, and the dummy yields to a real API behind it. {dummy, JACK} gives JACK, and {ALSA}
// alone without a sequencer gives UNSPECIFIED.
TEST(KelvoMidiChooseApi, TakesTheFirstApiThisMachineCanServe) {
    const ChoiceCase cases[] = {
        {"Debian's build, no sound support", {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}, false,
         RtMidi::UNIX_JACK},
        {"Debian's build with a sequencer", {RtMidi::LINUX_ALSA, RtMidi::UNIX_JACK}, true,
         RtMidi::LINUX_ALSA},
        {"target platform", {RtMidi::MACOSX_CORE, RtMidi::UNIX_JACK}, false,
         RtMidi::MACOSX_CORE},
        {"ALSA alone without a sequencer", {RtMidi::LINUX_ALSA}, false, RtMidi::UNSPECIFIED},
        {"dummy only as a last resort", {RtMidi::RTMIDI_DUMMY, RtMidi::UNIX_JACK}, false,
         RtMidi::UNIX_JACK},
        {"nothing but the dummy", {RtMidi::LINUX_ALSA, RtMidi::RTMIDI_DUMMY}, false,
         RtMidi::RTMIDI_DUMMY},
        {"nothing compiled", {}, true, RtMidi::UNSPECIFIED},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(KelvoMidiChooseApi(c.compiled, c.haveAlsaSequencer), c.expected) << c.what;
    }
}

TEST(KelvoMidiApi, IsJackOnAMachineWithoutTheAlsaSequencer) {
    if (access(kKelvoAlsaSequencerDevice, F_OK) == 0) {
        GTEST_SKIP() << "this machine has an ALSA sequencer";
    }
    EXPECT_EQ(KelvoMidiApi(), RtMidi::UNIX_JACK);
}

TEST(KelvoMidiApi, GivesOneAnswerToConcurrentCallers) {
    constexpr int kThreads = 8;
    // Sized before the threads start, so each thread writes its own element without a lock.
    // NUM_APIS is no real API, so a slot left unwritten fails the comparison below.
    std::vector<RtMidi::Api> seen(kThreads, RtMidi::NUM_APIS);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&seen, i] { seen[i] = KelvoMidiApi(); });
    }
    for (std::thread& t : threads) t.join();
    for (RtMidi::Api api : seen) EXPECT_EQ(api, KelvoMidiApi());
}

TEST(KelvoMidiSettleBeforeDelete, AcceptsMissingObjects) {
    KelvoMidiSettleBeforeDelete(nullptr, nullptr);
}

}  // namespace
