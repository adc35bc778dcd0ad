// Deckhand kernel: the commands sent to the TRELL unit. User-interface or MIDI receive thread.

#include <cstddef>
#include <cstring>
#include <mutex>

#include "CDeckhandKernel.h"
#include "KelvoUtilities.h"

namespace {

// One message per command, as upper-case hex text. The ping answers carry our identity
// bytes (kPingAnswerIdentity, kPingAnswerAltIdentity) between the 3D code and F7.
constexpr const char* kCommandTable[kDeckhandCommandCount] = {
    "F07F7F00012BF7",                  // kCmdPrevBank
    "F07F7F00012CF7",                  // kCmdNextBank
    "F07F7F000129F7",                  // kCmdArmAll
    "F07F7F00012AF7",                  // kCmdDisarmAll
    "F07F7F000128F7",                  // kCmdAudibleRewindOn
    "F07F00074800050000F7",            // kCmdAudibleRewindOff (ten bytes)
    "F07F7F000142F7",                  // kCmdSelectMachine1
    "F07F7F000143F7",                  // kCmdSelectMachine2
    "F07F7F000144F7",                  // kCmdSelectMachine3
    "F07F7F00013D444B484403010000F7",  // kCmdPingAnswer
    "F07F7F00013D444B484403010001F7",  // kCmdPingAnswerAlt
    "F07F7F00013BF7",                  // kCmdRtz
    "F07F7F000149F7",                  // kCmdReset
    "F07F7F000150F7",                  // kCmdTapeModeOff
    "F07F7F00013AF7",                  // kCmdTapeModeOn
    "900100",                          // kCmdNote1
    "900200",                          // kCmdNote2
    "F07F7F000149F7",                  // kCmdResetAlt
};

// -1 for anything but 0-9 and A-F (the table is upper case).
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr size_t kMaxCommandBytes = 32;

}  // namespace

const char* CDeckhandKernel::CommandText(int command) {
    if (command < 0 || command >= kDeckhandCommandCount) return "";
    return kCommandTable[command];
}

void CDeckhandKernel::SendCommand(int command) {
    // Held for the whole send, so that the user-interface thread cannot close or reopen the
    // port under a ping answer from the MIDI receive thread.
    std::lock_guard<std::mutex> guard(mOutputLock);
    if ((mMidiOut == nullptr && mSinkForTesting == nullptr) ||
        mMidiOutPort.load(std::memory_order_relaxed) < 0)
        return;

    const char* text = CommandText(command);
    KelvoTrace("MIDI Message Sent: %s\n", text);  // no allocation: ping answers too

    size_t length = std::strlen(text);
    if (length == 0 || length % 2 != 0 || length / 2 > kMaxCommandBytes) return;
    unsigned char bytes[kMaxCommandBytes];
    size_t count = length / 2;
    for (size_t i = 0; i < count; ++i) {
        int high = HexDigit(text[2 * i]);
        int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return;
        bytes[i] = (unsigned char)((high << 4) | low);
    }

    if (bytes[0] == 0xF0) {
        SendBytesLocked(bytes, count);
    } else {
        // Channel messages go out three bytes at a time; an incomplete tail is not sent.
        for (size_t first = 0; first + 3 <= count; first += 3) SendBytesLocked(bytes + first, 3);
    }
}

void CDeckhandKernel::SendBytesLocked(const unsigned char* bytes, size_t size) {
    try {
        if (mSinkForTesting != nullptr)
            mSinkForTesting->SendMidi(bytes, size);
        else
            mMidiOut->sendMessage(bytes, size);
    } catch (RtMidiError& error) {
        LogMidiError(error);  // a failed message is not repeated
    }
}

void CDeckhandKernel::SetAllArmed(bool on) {
    for (auto& bank : mArmBytes) bank.store(on ? 0xFF : 0x00, std::memory_order_relaxed);
    SendCommand(on ? kCmdArmAll : kCmdDisarmAll);
    Post(kMsgAllArmed, on ? 1 : 0);
}

void CDeckhandKernel::SetAudibleRewind(bool on) {
    // Outside a return to zero the unit hears of the switch when the next one starts or ends.
    if (mRewindToZero.load(std::memory_order_relaxed) && on != AudibleRewind())
        SendCommand(on ? kCmdAudibleRewindOn : kCmdAudibleRewindOff);
    mAudibleRewind.store(on, std::memory_order_relaxed);
    Post(kMsgAudibleRewind, AudibleRewind() ? 1 : 0);
}
