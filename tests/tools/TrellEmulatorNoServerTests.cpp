// Without a MIDI service to serve it, the emulator fails to open with a clear message and
// stays usable: nothing crashes, nothing is sent, and it can be asked again.
#include "CTrellEmulator.h"
#include "midi/KelvoMidiService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

TEST(TrellEmulatorNoServer, OpeningFailsCleanly) {
    if (KelvoMidiApi() != RtMidi::UNIX_JACK) GTEST_SKIP() << "the MIDI service is not JACK";
    const std::string server = "kelvo-absent-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    CTrellEmulator emulator;
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string error;
        EXPECT_FALSE(emulator.Open(&error));
        EXPECT_FALSE(emulator.IsOpen());
        EXPECT_NE(error.find("cannot open its MIDI ports"), std::string::npos) << error;
        EXPECT_EQ(emulator.LastError(), error);
    }
    EXPECT_FALSE(emulator.SendPing());
    EXPECT_FALSE(emulator.StartSyncTest(4321, 0));
    EXPECT_FALSE(emulator.SendArmingStatus());
    EXPECT_EQ(emulator.PingsSent(), 0u);
    EXPECT_EQ(emulator.OutPortFullName(), "");
    emulator.Close();
}

}  // namespace
