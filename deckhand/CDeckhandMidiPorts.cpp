// Deckhand kernel: the MIDI input and output ports. User-interface thread unless noted.
//
// Each direction has its own mutex around its RtMidi object and port index. The MIDI receive
// thread takes the output's for its sends and never the input's; the input's is never held
// while the output's is taken or the other way round, so closing the input (which may wait
// for RtMidi's receive thread) can never wait for a thread that waits for us.

#include <cstdio>
#include <mutex>
#include <string>

#include "CDeckhandKernel.h"
#include "CKelvoMessageLog.h"
#include "CKelvoSettings.h"

namespace {

constexpr unsigned kMidiErrorCategory = 1;

// RtMidi on some services "opens" a port number it does not have with a mere warning and a
// port connected to nothing; we refuse such a number ourselves with RtMidi's own error type.
RtMidiError MissingPortError(const char* direction, int index, unsigned count) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "The MIDI %s port number %d does not exist (the MIDI service has %u %s "
                  "port%s).",
                  direction, index, count, direction, count == 1 ? "" : "s");
    return RtMidiError(text, RtMidiError::INVALID_PARAMETER);
}

}  // namespace

void CDeckhandKernel::LogMidiError(RtMidiError error) {
    if (mMessageLog == nullptr) return;
    RtMidiError::Type type = error.getType();
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) return;
    mMessageLog->Add(kMidiErrorCategory, error.getMessage());
}

bool CDeckhandKernel::HasMidiInput() const {
    std::lock_guard<std::mutex> guard(mInputLock);
    return mMidiIn != nullptr;
}

bool CDeckhandKernel::HasMidiOutput() const {
    std::lock_guard<std::mutex> guard(mOutputLock);
    return mMidiOut != nullptr || mSinkForTesting != nullptr;
}

int CDeckhandKernel::OpenMidiOutput(int index) {
    std::lock_guard<std::mutex> guard(mOutputLock);
    if (mMidiOut == nullptr) {
        mMidiOutPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    if (index == mMidiOutPort.load(std::memory_order_relaxed)) return 0;
    if (mMidiOutPort.load(std::memory_order_relaxed) >= 0) {
        mMidiOut->closePort();
        mMidiOutPort.store(-1, std::memory_order_relaxed);
    }
    try {
        unsigned count = mMidiOut->getPortCount();
        if (index < 0 || unsigned(index) >= count) throw MissingPortError("output", index, count);
        mMidiOut->openPort(unsigned(index), "RtMidi Output");
    } catch (RtMidiError& error) {
        LogMidiError(error);
        mMidiOutPort.store(-1, std::memory_order_relaxed);
        if (mSettings) mSettings->SetInt(kSettingCurrentMidiOutput, -1);
        return 1;
    }
    mMidiOutPort.store(index, std::memory_order_relaxed);
    if (mSettings) mSettings->SetInt(kSettingCurrentMidiOutput, index);
    return 0;
}

int CDeckhandKernel::OpenMidiInput(int index) {
    {
        std::lock_guard<std::mutex> guard(mInputLock);
        if (mMidiIn == nullptr) {
            mMidiInPort.store(-1, std::memory_order_relaxed);
            return 1;
        }
        if (index == mMidiInPort.load(std::memory_order_relaxed)) return 0;
        if (mMidiInPort.load(std::memory_order_relaxed) >= 0) CloseInputLocked();
        try {
            unsigned count = mMidiIn->getPortCount();
            if (index < 0 || unsigned(index) >= count)
                throw MissingPortError("input", index, count);
            mMidiIn->openPort(unsigned(index), "RtMidi Input");
        } catch (RtMidiError& error) {
            LogMidiError(error);
            mMidiInPort.store(-1, std::memory_order_relaxed);
            if (mSettings) mSettings->SetInt(kSettingCurrentMidiInput, -1);
            return 1;
        }
        mMidiInPort.store(index, std::memory_order_relaxed);
        // RtMidi keeps one callback for the object's life and only warns when it is set
        // again, so it is installed with the first port.
        if (!mCallbackInstalled) {
            mMidiIn->setCallback(&CDeckhandKernel::MidiInputCallback, this);
            mCallbackInstalled = true;
        }
        mMidiIn->ignoreTypes(false, true, true);  // sysex in; timing and active sensing out
    }
    RestartWatchdog();  // search for the unit anew on the new port
    if (mSettings) mSettings->SetInt(kSettingCurrentMidiInput, index);
    return 0;
}

int CDeckhandKernel::CloseInputLocked() {
    mMidiIn->closePort();
    mMidiInPort.store(-1, std::memory_order_relaxed);
    return 0;
}

int CDeckhandKernel::CloseMidiInput() {
    std::lock_guard<std::mutex> guard(mInputLock);
    if (mMidiIn == nullptr) {
        mMidiInPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    return CloseInputLocked();
}

int CDeckhandKernel::CloseMidiOutput() {
    std::lock_guard<std::mutex> guard(mOutputLock);
    if (mMidiOut == nullptr) {
        mMidiOutPort.store(-1, std::memory_order_relaxed);
        return mSinkForTesting != nullptr ? 0 : 1;
    }
    mMidiOut->closePort();
    mMidiOutPort.store(-1, std::memory_order_relaxed);
    return 0;
}

int CDeckhandKernel::GetMidiInputPort(int* port) {
    std::lock_guard<std::mutex> guard(mInputLock);
    if (mMidiIn == nullptr) mMidiInPort.store(-1, std::memory_order_relaxed);
    if (port) *port = mMidiInPort.load(std::memory_order_relaxed);
    return mMidiIn == nullptr ? 1 : 0;
}

int CDeckhandKernel::GetMidiOutputPort(int* port) {
    std::lock_guard<std::mutex> guard(mOutputLock);
    bool haveOutput = mMidiOut != nullptr || mSinkForTesting != nullptr;
    if (!haveOutput) mMidiOutPort.store(-1, std::memory_order_relaxed);
    if (port) *port = mMidiOutPort.load(std::memory_order_relaxed);
    return haveOutput ? 0 : 1;
}

int CDeckhandKernel::GetMidiInputCount(int* count) {
    std::lock_guard<std::mutex> guard(mInputLock);
    if (mMidiIn == nullptr) {
        if (count) *count = 0;
        mMidiInPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    if (count) *count = int(mMidiIn->getPortCount());
    return 0;
}

int CDeckhandKernel::GetMidiOutputCount(int* count) {
    std::lock_guard<std::mutex> guard(mOutputLock);
    if (mMidiOut == nullptr) {
        if (count) *count = 0;
        mMidiOutPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    if (count) *count = int(mMidiOut->getPortCount());
    return 0;
}

namespace {

template <typename Port>
int ListPortNames(Port* midi, std::vector<std::string>* names,
                  CDeckhandKernel& kernel) {
    unsigned count = midi->getPortCount();
    try {
        for (unsigned i = 0; i < count; ++i) names->push_back(midi->getPortName(i));
    } catch (RtMidiError& error) {
        kernel.LogMidiError(error);
        names->clear();
        return 1;
    }
    return 0;
}

}  // namespace

int CDeckhandKernel::GetMidiOutputNames(std::vector<std::string>* names) {
    if (names == nullptr) return 1;
    names->clear();
    std::lock_guard<std::mutex> guard(mOutputLock);
    if (mMidiOut == nullptr) {
        mMidiOutPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    return ListPortNames(mMidiOut, names, *this);
}

int CDeckhandKernel::GetMidiInputNames(std::vector<std::string>* names) {
    if (names == nullptr) return 1;
    names->clear();
    std::lock_guard<std::mutex> guard(mInputLock);
    if (mMidiIn == nullptr) {
        mMidiInPort.store(-1, std::memory_order_relaxed);
        return 1;
    }
    return ListPortNames(mMidiIn, names, *this);
}

void CDeckhandKernel::SetMidiSinkForTesting(CDeckhandMidiSink* sink, int outputPort) {
    std::lock_guard<std::mutex> guard(mOutputLock);
    mSinkForTesting = sink;
    mMidiOutPort.store(sink ? outputPort : -1, std::memory_order_relaxed);
}
