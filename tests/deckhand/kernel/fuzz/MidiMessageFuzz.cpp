// libFuzzer target for the parser of the unit's messages, fed as RtMidi delivers them (one
// delivery may hold several messages, or broken ones): any bytes, no crash, no read outside
// the message, the kernel's state stays within its ranges, and no delay and no arm byte is
// taken from anything but one whole message that carries it.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoSettings.h"

void CKelvoAudioPluginHost::RefreshEditor() {}

namespace {

class FuzzHost : public CKelvoAudioPluginHost {
public:
    FuzzHost() { mMessageQueue = new CKelvoMessageQueue(256, 12); }
    void Drain() {
        while (!mMessageQueue->IsEmpty()) mMessageQueue->Pop();
    }
};

class DiscardingSink : public CDeckhandMidiSink {
public:
    void SendMidi(const unsigned char*, size_t) override {}
};

FuzzHost* gHost;
CDeckhandKernel* gKernel;
DiscardingSink gSink;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "state out of range: %s\n", what);
        std::abort();
    }
}

// What whole messages in the input could carry, found without the parser's own reading: a run
// F0 7F 7F 00 01 code, data bytes below 0x80, F7, in the input with its real-time bytes
// (F8..FF) taken out. A longer run with the same start still counts; so do runs the parser
// refuses for what surrounds them: this is what may be taken, not what must.
struct Carried {
    std::set<int> delays;                    // sync-test results
    std::set<std::pair<int, int>> armBytes;  // {bank, arm byte}
};

Carried WholeMessagesIn(const uint8_t* data, size_t size) {
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < size; ++i)
        if (data[i] < 0xF8) stream.push_back(data[i]);
    Carried carried;
    const uint8_t start[] = {0xF0, 0x7F, 0x7F, 0x00, 0x01};
    for (size_t first = 0; first + sizeof start < stream.size(); ++first) {
        bool startsHere = true;
        for (size_t i = 0; i < sizeof start; ++i) startsHere &= stream[first + i] == start[i];
        if (!startsHere) continue;
        size_t end = first + sizeof start;
        while (end < stream.size() && stream[end] < 0x80) ++end;
        if (end == stream.size() || stream[end] != 0xF7) continue;
        const uint8_t* m = &stream[first];
        size_t length = end - first + 1;
        if (m[5] == 0x11 && length >= 9) carried.delays.insert(m[6] * 126 + m[7]);
        if (m[5] == 0x3C && length >= 10) carried.armBytes.insert({m[6], (m[7] + 16 * m[8]) & 0xFF});
    }
    return carried;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The kernel's settings registry reads and writes a preferences domain: keep it here.
    std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                         "/kelvo-midi-fuzz-config";
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    gHost = new FuzzHost;
    gKernel = new CDeckhandKernel(gHost, 16832);
    gKernel->SetMidiSinkForTesting(&gSink, 0);
    gKernel->SetSampleRate(48000);
    gKernel->SetCurrentMachine(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte picks the tape speed's slot, so that both in- and out-of-range slots run.
    if (size > 0) gKernel->SetCurrentMachine(int(data[0] % 5) - 1);
    // A delay may also come from the settings, where a tape-speed message finds it.
    std::set<int> delaysBefore;
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        delaysBefore.insert(gKernel->SyncSamples(slot));
        for (int speed = 0; speed < kTapeSpeedCount; ++speed)
            delaysBefore.insert(gKernel->GetSettings()->GetInt(DeckhandSyncSetting(slot, speed)));
    }
    uint8_t armBefore[kArmBankCount];
    for (int bank = 0; bank < kArmBankCount; ++bank) armBefore[bank] = gKernel->ArmMask(bank);

    gKernel->HandleMidiBytes(data, size);
    gKernel->TickWatchdog(512);

    Carried carried = WholeMessagesIn(data, size);
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        int delay = gKernel->SyncSamples(slot);
        Check(delaysBefore.count(delay) != 0 || carried.delays.count(delay) != 0,
              "a delay no whole message carried");
    }
    for (int bank = 0; bank < kArmBankCount; ++bank) {
        int mask = gKernel->ArmMask(bank);
        Check(mask == armBefore[bank] || carried.armBytes.count({bank, mask}) != 0,
              "an arm byte no whole message carried");
    }
    Check(gKernel->TapeSpeed() >= -1 && gKernel->TapeSpeed() <= 2, "tape speed");
    Check(gKernel->PostRoll() >= -1 && gKernel->PostRoll() <= 4, "post-roll");
    Check(gKernel->MonitorMode() >= -1 && gKernel->MonitorMode() <= 13, "monitor mode");
    Check(gKernel->ConnectionState() >= kConnRestart && gKernel->ConnectionState() <= kConnNotFound,
          "connection state");
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        int model = gKernel->MachineType(slot);
        Check(model >= -1 && model <= 10, "model index");
        int delay = gKernel->SyncSamples(slot);
        Check(delay >= -1 && delay <= 127 * 126 + 127, "sync samples");  // data bytes only
    }
    gHost->Drain();
    return 0;
}
