#include "midi/KelvoMidiService.h"

#include <unistd.h>

#include <chrono>
#include <thread>

RtMidi::Api KelvoMidiChooseApi(const std::vector<RtMidi::Api>& compiledApis,
                               bool haveAlsaSequencer) {
    bool haveDummy = false;
    for (RtMidi::Api api : compiledApis) {
        switch (api) {
            case RtMidi::LINUX_ALSA:
                if (haveAlsaSequencer) return api;
                break;
            case RtMidi::RTMIDI_DUMMY:
                haveDummy = true;
                break;
            case RtMidi::UNSPECIFIED:
            case RtMidi::NUM_APIS:
                break;
            default:
                // CoreMIDI, JACK, Windows MM: usable wherever they were compiled in.
                return api;
        }
    }
    return haveDummy ? RtMidi::RTMIDI_DUMMY : RtMidi::UNSPECIFIED;
}

namespace {
RtMidi::Api ChooseMachineApi() {
    std::vector<RtMidi::Api> compiled;
    RtMidi::getCompiledApi(compiled);
    // The sequencer device has to be there and be usable by this process.
    return KelvoMidiChooseApi(compiled, access(kKelvoAlsaSequencerDevice, R_OK | W_OK) == 0);
}
}  // namespace

std::string KelvoMidiClientName(const std::string& base) {
    return base + " " + std::to_string(getpid());
}

RtMidi::Api KelvoMidiApi() {
    // A function-local static: initialised once, thread-safe, and cheap afterwards.
    static const RtMidi::Api api = ChooseMachineApi();
    return api;
}

void KelvoMidiSettleBeforeDelete(RtMidiIn* input, RtMidiOut* output) noexcept {
    if (input == nullptr && output == nullptr) return;
    try {
        if (input) input->closePort();
    } catch (...) {
    }
    try {
        if (output) output->closePort();
    } catch (...) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kKelvoMidiSettleMs));
    delete input;
    delete output;
}
