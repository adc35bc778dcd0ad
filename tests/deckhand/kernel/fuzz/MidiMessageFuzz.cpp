// libFuzzer target for the parser of the unit's messages: any bytes, no crash, no read
// outside the message, and the kernel's state stays within its ranges.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"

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
    gKernel->HandleMidiBytes(data, size);
    gKernel->TickWatchdog(512);
    Check(gKernel->TapeSpeed() >= -1 && gKernel->TapeSpeed() <= 2, "tape speed");
    Check(gKernel->PostRoll() >= -1 && gKernel->PostRoll() <= 4, "post-roll");
    Check(gKernel->MonitorMode() >= -1 && gKernel->MonitorMode() <= 13, "monitor mode");
    Check(gKernel->ConnectionState() >= kConnRestart && gKernel->ConnectionState() <= kConnNotFound,
          "connection state");
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        int model = gKernel->MachineType(slot);
        Check(model >= -1 && model <= 10, "model index");
        int delay = gKernel->SyncSamples(slot);
        Check(delay >= -1 && delay <= 255 * 126 + 255, "sync samples");
    }
    gHost->Drain();
    return 0;
}
