// The kernel's state and persistence: construction, settings, Init without a MIDI service,
// the state chunk in both forms, the slot stores and the model names.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

namespace {

// Builds the older state chunk: two floats back to back, 8 bytes with no marker around them.
// Copying the raw bytes keeps NaN and out-of-range values as they are.
Bytes OlderChunk(float a, float b) {
    Bytes data(8);
    std::memcpy(data.data(), &a, 4);  // little-endian on every machine we build for
    std::memcpy(data.data() + 4, &b, 4);
    return data;
}

// Returns LoadChunk's status: 0 when the chunk was taken, 1 when it was refused.
int Load(CDeckhandKernel& kernel, const Bytes& data) {
    return kernel.LoadChunk(data.data(), uint32_t(data.size()));
}

}  // namespace

TEST(DeckhandKernelState, ConstructionLeavesEveryFieldAtItsStartValue) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    // Here -1 means that Init has not set the field yet. Publish relies on that mark to leave
    // saved settings alone, as InitFailsWhenTheBlockCannotOpen shows.
    EXPECT_EQ(k.CurrentMachine(), -1);
    EXPECT_EQ(k.LatencyMode(), 0);
    EXPECT_EQ(k.OffsetSamples(), -1);
    EXPECT_EQ(k.TapeSpeed(), -1);
    EXPECT_EQ(k.PostRoll(), -1);
    EXPECT_EQ(k.MonitorMode(), -1);
    EXPECT_EQ(k.ConnectionState(), kConnRestart);
    EXPECT_EQ(k.WatchdogTimer(), 0u);
    EXPECT_EQ(k.PingCount(), 0);
    EXPECT_EQ(k.LatencyLimit(), 16832);
    EXPECT_FALSE(k.AudibleRewind() || k.SyncTestRunning() || k.RewindToZeroActive() ||
                 k.LatencyOverLimit() || k.ResetPending() || k.HostPlaying());
    for (int bank = 0; bank < kArmBankCount; ++bank) EXPECT_EQ(k.ArmMask(bank), 0) << bank;
    // Init is what maps the block, so a kernel that was just built has neither a MIDI input nor a
    // block.
    EXPECT_FALSE(k.HasMidiInput());
    EXPECT_FALSE(k.IsBlockMapped());
}

TEST(DeckhandKernelState, SettingsTableAndFirstRunDomain) {
    struct Entry {
        const char* key;
        int defaultValue;
        KelvoStorage storage;
    };
    // The position in this table is the setting's index, which state chunks and
    // DeckhandSyncSetting use, so the order must not change. Entries 0 to 3 travel in the chunk, 4
    // to 16 live in the preferences. A delay sits at 5 + 3 * speed + slot: slot 1 at 15 ips (speed
    // 1) is entry 9, Machine2SyncSamples15. The model entries start at 14.
    const Entry expected[kDeckhandSettingCount] = {
        {"CurrentTapeMachine", 0, kStorageChunk},     {"CurrentMidiInput", -1, kStorageChunk},
        {"CurrentMidiOutput", -1, kStorageChunk},     {"LatencyMode", 0, kStorageChunk},
        {"CurrentOffsetSamples", 0, kStoragePreferences},
        {"Machine1SyncSamples7", 0, kStoragePreferences},
        {"Machine2SyncSamples7", 0, kStoragePreferences},
        {"Machine3SyncSamples7", 0, kStoragePreferences},
        {"Machine1SyncSamples15", 0, kStoragePreferences},
        {"Machine2SyncSamples15", 0, kStoragePreferences},
        {"Machine3SyncSamples15", 0, kStoragePreferences},
        {"Machine1SyncSamples30", 0, kStoragePreferences},
        {"Machine2SyncSamples30", 0, kStoragePreferences},
        {"Machine3SyncSamples30", 0, kStoragePreferences},
        {"Machine1TypeID", 0, kStoragePreferences},   {"Machine2TypeID", 0, kStoragePreferences},
        {"Machine3TypeID", 0, kStoragePreferences},
    };
    KernelRig rig;
    CKelvoSettings& s = *rig.kernel->GetSettings();
    ASSERT_EQ(s.IntegerCount(), kDeckhandSettingCount);
    EXPECT_EQ(s.StringCount(), 0);
    EXPECT_EQ(s.Marker(), "y34d10OP");
    for (int i = 0; i < kDeckhandSettingCount; ++i) {
        EXPECT_EQ(s.IntKey(i), expected[i].key) << i;
        EXPECT_EQ(s.IntDefault(i), expected[i].defaultValue) << i;
        EXPECT_EQ(s.IntStorage(i), expected[i].storage) << i;
    }

    // The constructor created the domain (maker prefix + ".Deckhand") with entries 4..16.
    CKelvoPreferences domain;
    ASSERT_EQ(domain.Open(kKelvoMakerPrefix, "Deckhand", false), 0);
    for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i) {
        // A start value other than the expected 0, so that a read which leaves it untouched is
        // noticed.
        int value = -7;
        EXPECT_EQ(domain.GetInt(expected[i].key, &value), 0) << expected[i].key;
        EXPECT_EQ(value, 0) << expected[i].key;
    }
}

// Init fills the kernel's fields from the registry, so the saved values have to be in place before
// it is called.
TEST(DeckhandKernelState, InitTakesThirtyIpsDelaysAndSavedFields) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    CKelvoSettings& s = *k.GetSettings();
    s.SetInt(kSettingCurrentTapeMachine, 1);
    s.SetInt(kSettingLatencyMode, 2);
    s.SetInt(kSettingOffsetSamples, 25);
    // Gives each speed its own hundred: 100 to 102 for speed 0, 200 to 202 for speed 1, 300 to 302
    // for speed 2. The delays found after Init then tell which speed's entries were read.
    for (int speed = 0; speed < kTapeSpeedCount; ++speed)
        for (int slot = 0; slot < kMachineSlotCount; ++slot)
            s.SetInt(DeckhandSyncSetting(slot, speed), 100 * (speed + 1) + slot);
    for (int slot = 0; slot < kMachineSlotCount; ++slot) s.SetInt(kSettingFirstTypeId + slot, 4 + slot);

    EXPECT_EQ(k.Init(48000, 256), 0);
    EXPECT_EQ(k.SampleRate(), 48000);
    EXPECT_EQ(k.BlockSize(), 256);
    // Speed, post-roll and monitor mode have no entry in the settings table. Init gives them fixed
    // values, and speed 2 is why the delays below are 300 + slot.
    EXPECT_EQ(k.TapeSpeed(), 2);
    EXPECT_EQ(k.PostRoll(), 0);
    EXPECT_EQ(k.MonitorMode(), 0);
    EXPECT_EQ(k.CurrentMachine(), 1);
    EXPECT_EQ(k.LatencyMode(), 2);
    EXPECT_EQ(k.OffsetSamples(), 25);
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        EXPECT_EQ(k.SyncSamples(slot), 300 + slot);
        EXPECT_EQ(k.MachineType(slot), 4 + slot);
    }
    EXPECT_TRUE(k.IsBlockMapped());
    EXPECT_TRUE(TakeAlerts(k).empty());  // saved ports -1: nothing opened, nothing logged
}

// A refused chunk must leave no trace: LoadChunk returns 1, and the slot, the reset flag, the
// registry and the refresh count stay as they were.
TEST(DeckhandKernelState, StateChunkRefusals) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    k.SetCurrentMachine(1);
    int refreshes = RefreshCount();
    // One byte short of the 8-character marker, and also of the two floats of the older form.
    Bytes seven = {'y', '3', '4', 'd', '1', '0', 'O'};
    Bytes framedBroken = FramedChunk({{0, 2}});
    framedBroken.pop_back();  // the closing marker is cut
    // Entry 5 is a delay kept in the preferences, so a chunk may not set it, even when its framing
    // is whole.
    Bytes framedPreferenceEntry = FramedChunk({{5, 99}});  // not a chunk entry
    // Refused after its first two entries: the registry keeps none of them.
    Bytes framedLateRefusal = FramedChunk({{0, 2}, {3, 1}, {5, 99}});
    CKelvoSettings& settings = *k.GetSettings();
    // Chosen to differ from what the late refusal carries (slot 2, mode 1), so that a chunk taken
    // in part would show in the registry.
    settings.SetInt(kSettingCurrentTapeMachine, 1);
    settings.SetInt(kSettingLatencyMode, 2);

    // The same kernel gets the chunks one after another, so anything a refused one left behind
    // would also show in the rounds after it.
    for (const Bytes& data : {seven, framedBroken, framedPreferenceEntry, framedLateRefusal}) {
        EXPECT_EQ(Load(k, data), 1);
        EXPECT_EQ(k.CurrentMachine(), 1);
        EXPECT_FALSE(k.ResetPending());
        EXPECT_EQ(settings.GetInt(kSettingCurrentTapeMachine), 1);
        EXPECT_EQ(settings.GetInt(kSettingLatencyMode), 2);
    }
    EXPECT_EQ(k.LoadChunk(nullptr, 0), 1);
    // Covers all five attempts above, the null chunk among them.
    EXPECT_EQ(RefreshCount(), refreshes);
}

TEST(DeckhandKernelState, FramedChunkTakesEntriesOpensOutputAndAsksForReset) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    // The unit was at 15 ips: the delays come from that speed's entries.
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x05, 0xF7}));
    CKelvoSettings& s = *k.GetSettings();
    // Written after Init and after the speed report, so 11 and 13 can reach the kernel's slots
    // below just through LoadChunk, which reads the entries of the current speed again.
    s.SetInt(DeckhandSyncSetting(0, 1), 11);
    s.SetInt(DeckhandSyncSetting(1, 1), 12);
    s.SetInt(DeckhandSyncSetting(2, 1), 13);
    rig.kernel->SetMidiSinkForTesting(nullptr, -1);  // the real output object: no service
    // Empties the log, so that the alerts taken after the load are the load's own.
    TakeAlerts(k);
    int refreshes = RefreshCount();

    // The entries are slot 2, input port -1, output port 0 and mode 1. The input's -1 means no
    // port, so no input alert is expected later.
    EXPECT_EQ(Load(k, FramedChunk({{0, 2}, {1, -1}, {2, 0}, {3, 1}})), 0);
    EXPECT_EQ(k.CurrentMachine(), 2);
    EXPECT_EQ(k.LatencyMode(), kLatencyModeDirect);
    EXPECT_EQ(k.SyncSamples(0), 11);
    EXPECT_EQ(k.SyncSamples(2), 13);
    EXPECT_TRUE(k.ResetPending());
    EXPECT_EQ(RefreshCount(), refreshes + 1);
    // Output port 0 was asked for; without a MIDI service it does not exist.
    int port = 5;
    // Status 0 with port -1: the output object exists but has no port open. The saved choice below
    // is -1 as well, no longer the 0 from the chunk.
    EXPECT_EQ(k.GetMidiOutputPort(&port), 0);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(s.GetInt(kSettingCurrentMidiOutput), -1);
    std::vector<std::string> alerts = TakeAlerts(k);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("output port number 0 does not exist"), std::string::npos)
        << alerts[0];
    // Published: the block names slot 2 and Direct mode.
    BlockReader reader;
    Bytes block = reader.ReadOrEmpty();
    ASSERT_EQ(block.size(), 25u);
    EXPECT_EQ(block[20], kLatencyModeDirect);
    EXPECT_EQ(block[24], 2);
}

TEST(DeckhandKernelState, OlderChunkForm) {
    struct Case {
        float a, b;
        int slot;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Without ports the input is not touched; slot = floor(3 b), kept even when outside 0..2.
    const Case cases[] = {
        {0.5f, 0.5f, 1}, {0.0f, 0.0f, 0}, {0.9f, 0.99f, 2}, {0.5f, 1.0f, 3},
        {0.5f, -0.2f, -1}, {nan, nan, -1}, {0.5f, 1e30f, -1},
    };
    for (const Case& c : cases) {
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        ASSERT_EQ(k.Init(44100, 512), 0);
        // The load puts the mode back to Tape but keeps the offset. Both are set to other values
        // first, so that each outcome can be seen.
        k.SetLatencyMode(kLatencyModeProgrammer);
        k.SetOffsetSamples(40);
        EXPECT_EQ(Load(k, OlderChunk(c.a, c.b)), 0) << c.a << " " << c.b;
        EXPECT_EQ(k.CurrentMachine(), c.slot) << c.b;
        EXPECT_EQ(k.LatencyMode(), kLatencyModeTape);
        EXPECT_EQ(k.OffsetSamples(), 40);
        EXPECT_TRUE(k.ResetPending());
        EXPECT_TRUE(TakeAlerts(k).empty());
    }
}

// Slot 3 can come from an older chunk. The kernel keeps the number and publishes it, but lookups
// by that slot give 0 and reports from the unit are stored nowhere.
TEST(DeckhandKernelState, SlotOutsideRangeIsNoMachine) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7}));  // ping
    k.TickWatchdog(512);                                            // connected
    // Drops what the ping and the connection produced, so that the later checks see just what the
    // load and the reports cause.
    rig.host->Drain();
    rig.sink.Clear();
    ASSERT_EQ(Load(k, OlderChunk(0.5f, 1.0f)), 0);  // slot 3
    // The unit counts as connected at this point, so the 0 comes from the slot number and not from
    // a missing unit.
    EXPECT_EQ(k.DetectedLatency(k.CurrentMachine()), 0);
    EXPECT_EQ(k.SyncSamples(3), 0);
    EXPECT_EQ(k.MachineType(-1), 0);
    BlockReader reader;
    // The slot byte carries the 3 unchanged, so whoever reads the block has to check its range.
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 0, 0, 0, 0, 0, 0, 0, 3));
    rig.host->Drain();

    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0xF7}));  // sync test started
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1C, 0xF7}));  // model report
    // The result would be 5 * 126 + 16 = 646 samples, but there is no slot to keep it in. It still
    // ends the running test.
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7}));  // result
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        EXPECT_EQ(k.SyncSamples(slot), 0);
        EXPECT_EQ(k.MachineType(slot), 0);
    }
    EXPECT_FALSE(k.SyncTestRunning());
    // Only the ping answers' absence matters here: no machine selection went out.
    for (const Bytes& sent : rig.sink.Sent())
        EXPECT_NE(sent, CommandBytes(kCmdSelectMachine1 + 0));
    // The latency and model records are posted all the same, with 0 in place of 646 and of the
    // reported model.
    std::vector<KelvoMessage> expected = {
        {kMsgSyncTest, 1, 0}, {kMsgSyncTest, 0, 0}, {kMsgLatencySamples, 0, 0},
        {kMsgMachineType, 0, 0}};
    EXPECT_EQ(rig.host->Drain(), expected);
}

// A result from the unit is saved for the current slot and speed together with the slot's model.
// If the saved model was a different one, the slot's delays at the other two speeds are set to 0;
// if it was the same, they stay.
TEST(DeckhandKernelState, StoreSlotSyncRules) {
    struct Case {
        int storedModel;   // entry 15 before
        int slotModel;     // model index of slot 1
        bool othersZeroed;
    };
    for (const Case& c : {Case{2, 3, true}, Case{3, 3, false}}) {
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        ASSERT_EQ(k.Init(44100, 512), 0);
        CKelvoSettings& s = *k.GetSettings();
        // Gives each entry its own nonzero value. Slot 1 gets 1001 in entry 6, 1011 in entry 9 and
        // 1021 in entry 12.
        for (int speed = 0; speed < kTapeSpeedCount; ++speed)
            for (int slot = 0; slot < kMachineSlotCount; ++slot)
                s.SetInt(DeckhandSyncSetting(slot, speed), 1000 + 10 * speed + slot);
        s.SetInt(kSettingFirstTypeId + 1, c.storedModel);
        // Slot, speed and model have to be set before the result is fed, because the result is
        // stored under them at once.
        k.SetCurrentMachine(1);
        Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x05, 0xF7}));  // 15 ips
        k.SetMachineType(1, c.slotModel);
        Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7}));  // 646

        // Entry 9 is slot 1 at 15 ips, now 5 * 126 + 16 = 646 instead of 1011. Entry 15 is the
        // same slot's saved model.
        EXPECT_EQ(s.GetInt(9), 646);
        EXPECT_EQ(s.GetInt(15), c.slotModel);
        EXPECT_EQ(s.GetInt(6), c.othersZeroed ? 0 : 1001);
        EXPECT_EQ(s.GetInt(12), c.othersZeroed ? 0 : 1021);
        // The delays of slots 0 and 2 keep their values in both cases, and so does the saved model
        // of slot 0 in entry 14.
        for (int untouched : {5, 7, 8, 10, 11, 13}) EXPECT_NE(s.GetInt(untouched), 0) << untouched;
        EXPECT_EQ(s.GetInt(14), 0);
    }
}

TEST(DeckhandKernelState, TypeNames) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    struct Case {
        int model;
        const char* name;
    };
    const Case cases[] = {{0, "Not Synchronized"}, {8, "Ampex ATR 102"}, {10, "Quentra Machine"},
                          {11, "ERR"}, {-1, "ERR"}};
    // Room for 16 characters and the terminator, which "Not Synchronized" fills exactly.
    char text[17];
    for (const Case& c : cases) {
        // Filled with a letter, so that a name written without its terminator would not compare
        // equal.
        std::memset(text, 'x', sizeof text);
        k.TypeName(c.model, text);
        EXPECT_STREQ(text, c.name);
    }
    // Not found: every model reads "Not Connected".
    k.SetSampleRate(44100);
    k.TickWatchdog(0);  // searching
    // Five ticks of 6 seconds each, 30 seconds in which no ping arrives.
    for (int i = 0; i < 5; ++i) k.TickWatchdog(44100 * 6);
    ASSERT_EQ(k.ConnectionState(), kConnNotFound);
    // The connection state comes before the model number: even 11 and -1, which read "ERR" above,
    // now read "Not Connected".
    for (const Case& c : cases) {
        k.TypeName(c.model, text);
        EXPECT_STREQ(text, "Not Connected");
    }
}

// Each existing slot stores its model, but a record goes to the editor's queue just for the slot
// that is current. A slot number past the last one is ignored.
TEST(DeckhandKernelState, SetMachineTypePostsOnlyForTheCurrentSlot) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    k.SetCurrentMachine(0);
    k.SetMachineType(2, 5);
    EXPECT_EQ(k.MachineType(2), 5);
    EXPECT_TRUE(rig.host->Drain().empty());
    k.SetMachineType(0, 7);
    std::vector<KelvoMessage> expected = {{kMsgMachineType, 7, 0}};
    EXPECT_EQ(rig.host->Drain(), expected);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingFirstTypeId), 0);  // only StoreSlotSync writes it
    k.SetMachineType(3, 1);                                       // no such slot
    EXPECT_TRUE(rig.host->Drain().empty());
}

TEST(DeckhandKernelState, DestructionZeroesTheBlockOnlyWhenItWasMapped) {
    // Declared outside the inner scope, so that it can still read the block once the writer is
    // gone.
    BlockReader reader;
    {
        KernelRig writer;
        ASSERT_EQ(writer.kernel->Init(44100, 512), 0);
        writer.kernel->SetOffsetSamples(12);
        writer.kernel->Publish();
        Bytes written = reader.ReadOrEmpty();
        ASSERT_EQ(written.size(), 25u);
        // The offset starts at byte 4. The three delays follow from byte 8, the mode is byte 20,
        // the models are bytes 21 to 23 and the slot is byte 24.
        EXPECT_EQ(written[4], 12);
        {
            KernelRig neverInitialised;  // its block never opened: destruction leaves it alone
        }
        // The second kernel has come and gone by now. Had it cleared the block, the running
        // writer's values would be lost to its readers.
        EXPECT_EQ(reader.ReadOrEmpty(), written);
    }
    EXPECT_EQ(reader.ReadOrEmpty(), Bytes(25, 0));
}

TEST(DeckhandKernelState, InitFailsWhenTheBlockCannotOpen) {
    // A folder where the object would lie: shm_open refuses it, for root too.
    std::string name = CKelvoSharedMemory::ObjectName();
    std::string blocked = name + "-blocked";
    std::string folder = "/dev/shm" + blocked;
    // POSIX shared memory objects appear under /dev/shm on Linux, and a folder there cannot be
    // opened as one.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The name has to change before Init, which opens the block. It is put back right after, so
    // that later tests use the normal object again.
    CKelvoSharedMemory::SetObjectNameForTesting(blocked);
    KernelRig rig;
    EXPECT_EQ(rig.kernel->Init(44100, 512), 1);
    CKelvoSharedMemory::SetObjectNameForTesting(name);
    rmdir(folder.c_str());
    EXPECT_FALSE(rig.kernel->IsBlockMapped());
    EXPECT_EQ(rig.kernel->CurrentMachine(), -1);  // fields marked -1 until Init stay so
    // The effect initialisation publishes all the same: the saved slot and the user's saved
    // offset must survive it, not become the -1 the kernel has not replaced yet.
    CKelvoSettings& s = *rig.kernel->GetSettings();
    // The kernel's own slot and offset are still -1 here. Publish skips fields with that mark, so
    // 2 and 250 stay in the registry.
    s.SetInt(kSettingCurrentTapeMachine, 2);
    s.SetInt(kSettingOffsetSamples, 250);
    rig.kernel->Publish();
    EXPECT_EQ(s.GetInt(kSettingCurrentTapeMachine), 2);
    EXPECT_EQ(s.GetInt(kSettingOffsetSamples), 250);
    // With a real value in place of -1, the offset is copied to the settings again, although no
    // block is mapped.
    rig.kernel->SetOffsetSamples(30);
    rig.kernel->Publish();  // still mirrors the settings, writes no block
    EXPECT_EQ(rig.kernel->GetSettings()->GetInt(kSettingOffsetSamples), 30);
}

TEST(DeckhandKernelState, BuildChunkCarriesTheChunkEntries) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    k.SetCurrentMachine(2);
    k.SetLatencyMode(1);
    // Publish copies the kernel's fields into the registry, and the chunk takes its entries from
    // there. It works without Init.
    k.Publish();
    uint32_t size = 0;
    const uint8_t* data = k.BuildChunk(&size);
    ASSERT_NE(data, nullptr);
    // Copied before ReleaseChunk, since the data belongs to the kernel and must not be used after
    // that call.
    Bytes chunk(data, data + size);
    k.ReleaseChunk();
    // Entries 0..3 in index order: slot 2, input -1, output 0 (the test sink's port), mode 1.
    EXPECT_EQ(chunk, FramedChunk({{0, 2}, {1, -1}, {2, 0}, {3, 1}}));
    // The chunk must also load into a second kernel that has not run Init, and give it the same
    // slot and mode.
    KernelRig other;
    EXPECT_EQ(Load(*other.kernel, chunk), 0);
    EXPECT_EQ(other.kernel->CurrentMachine(), 2);
    EXPECT_EQ(other.kernel->LatencyMode(), 1);
}

TEST(DeckhandKernelState, AnotherProcessReadsThePublishedBlock) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.SetCurrentMachine(1);
    k.SetOffsetSamples(77);
    k.Publish();
    const Bytes expected = BlockBytes(77, 0, 0, 0, 0, 0, 0, 0, 1);
    // The block is published before the fork, and the rig stays alive until the child has been
    // waited for, because destroying the kernel would zero the block.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A reader of its own, as Lockstep in another host process would be.
        BlockReader reader;
        // The exit code carries the result, as a failed check in the child would not reach the
        // parent's test run. _exit skips the destructors, so the child's copy of the kernel does
        // not zero the shared block.
        _exit(reader.ReadOrEmpty() == expected ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code is meaningful just when the child ended by itself. One that was killed by a
    // signal fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
