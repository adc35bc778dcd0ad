#pragma once

// A plain RtMidi peer for the emulator's tests: it opens the emulator's two ports by name, the
// way a host picks ports by index from RtMidi's port list, and collects what arrives.
#include "CTrellEmulator.h"
#include "midi/KelvoMidiService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class CTrellPeer {
public:
    CTrellPeer()
        : mInput(new RtMidiIn(KelvoMidiApi(), KelvoMidiClientName("Trell Test Peer"))),
          mOutput(new RtMidiOut(KelvoMidiApi(), KelvoMidiClientName("Trell Test Peer"))) {
        mInput->setCallback(&CTrellPeer::Receive, this);
        mInput->ignoreTypes(false, true, true);
    }
    ~CTrellPeer() { KelvoMidiSettleBeforeDelete(mInput, mOutput); }
    CTrellPeer(const CTrellPeer&) = delete;
    CTrellPeer& operator=(const CTrellPeer&) = delete;

    // Opens the peer's ports onto the emulator's; false when either is not listed.
    bool Connect(const CTrellEmulator& emulator) {
        int out = CTrellEmulator::FindPort(*mInput, emulator.Options().mOutPortName);
        int in = CTrellEmulator::FindPort(*mOutput, emulator.Options().mInPortName);
        if (out < 0 || in < 0) return false;
        mInput->openPort(static_cast<unsigned>(out), "Peer In");
        mOutput->openPort(static_cast<unsigned>(in), "Peer Out");
        return true;
    }
    // Virtual ports for an emulator that connects itself to the peer.
    void OpenVirtual() {
        mInput->openVirtualPort("Peer In");
        mOutput->openVirtualPort("Peer Out");
    }

    void Send(const TrellBytes& message) { mOutput->sendMessage(&message); }

    std::vector<TrellBytes> Messages() const {
        std::lock_guard<std::mutex> hold(mLock);
        return mMessages;
    }
    std::vector<TrellBytes> MessagesOtherThanPings() const {
        std::vector<TrellBytes> others;
        for (const TrellBytes& m : Messages()) {
            if (m != TrellReport(kTrellPing)) others.push_back(m);
        }
        return others;
    }
    // Everything received, one message a line, for failure messages.
    std::string Describe() const {
        std::string text;
        for (const TrellBytes& m : Messages()) text += "\n  " + TrellHexText(m);
        return text.empty() ? " nothing received" : text;
    }
    std::size_t CountOf(const TrellBytes& message) const {
        std::lock_guard<std::mutex> hold(mLock);
        return Count(mMessages, message);
    }
    static std::size_t Count(const std::vector<TrellBytes>& messages, const TrellBytes& message) {
        std::size_t n = 0;
        for (const TrellBytes& m : messages) n += m == message;
        return n;
    }

    // Waits until the condition, asked of everything received so far, holds.
    using CCondition = std::function<bool(const std::vector<TrellBytes>&)>;
    bool WaitUntil(const CCondition& condition, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(mLock);
        return mArrived.wait_for(hold, timeout, [&] { return condition(mMessages); });
    }
    bool WaitForCount(const TrellBytes& message, std::size_t count,
                      std::chrono::milliseconds timeout) {
        return WaitUntil([&](const auto& all) { return Count(all, message) >= count; }, timeout);
    }
    // JACK MIDI loses a message now and then: send until the condition holds.
    bool SendUntil(const TrellBytes& message, const CCondition& condition, int attempts = 20) {
        for (int i = 0; i < attempts; ++i) {
            Send(message);
            if (WaitUntil(condition, std::chrono::milliseconds(250))) return true;
        }
        return false;
    }

private:
    // MIDI receive thread.
    static void Receive(double, std::vector<unsigned char>* message, void* peer) {
        auto* self = static_cast<CTrellPeer*>(peer);
        {
            std::lock_guard<std::mutex> hold(self->mLock);
            self->mMessages.push_back(*message);
        }
        self->mArrived.notify_all();
    }

    // What the receive thread uses comes first: it exists before the RtMidi objects start
    // JACK's threads.
    mutable std::mutex mLock;
    std::condition_variable mArrived;
    std::vector<TrellBytes> mMessages;
    RtMidiIn* mInput;
    RtMidiOut* mOutput;
};
