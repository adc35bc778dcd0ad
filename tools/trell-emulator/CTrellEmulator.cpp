/*
 * Plays the device end of a TRELL link over MIDI: it logs and counts the messages a host sends,
 * and answers some of them through a timed queue. Messages arrive on RtMidi's callback thread,
 * which updates state and schedules replies, while a worker thread sends pings and replies as they
 * fall due. One mutex guards the state and schedule, a second the two MIDI objects, and they are
 * taken one after the other, not nested. Scheduling needs a notify afterwards so the worker
 * recomputes its sleep. The same condition variable serves callers waiting for messages, hence
 * notify_all throughout.
 */
#include "CTrellEmulator.h"

#include "midi/KelvoMidiService.h"

#include <algorithm>

namespace {
constexpr int kShortestPingMs = 1;
constexpr int kLongestPingMs = 60000;

// Index into mCounts and mLastTimes, so the enum's values have to stay within the size of both
// arrays.
std::size_t Slot(TrellCommand command) { return static_cast<std::size_t>(command); }

// Keeps the interval between 1 and 60000 ms: 0 or -5 becomes 1, 90000 becomes 60000. With an
// interval of zero the next ping would always be due and Run would never sleep.
int ClampPing(int milliseconds) {
    return std::clamp(milliseconds, kShortestPingMs, kLongestPingMs);
}
}  // namespace

// The later initializers read mOptions, not the moved-from parameter, which requires mOptions to
// be declared before those members in the class.
CTrellEmulator::CTrellEmulator(TrellEmulatorOptions options)
    : mOptions(std::move(options)),
      mPinging(mOptions.mPinging),
      mPingIntervalMs(ClampPing(mOptions.mPingIntervalMs)) {}

CTrellEmulator::~CTrellEmulator() { Close(); }

// Returns the first port whose name contains the fragment, or -1 when none does. An RtMidi error
// while listing also ends in -1, so callers can't tell the two apart.
int CTrellEmulator::FindPort(RtMidi& midi, const std::string& fragment) {
    try {
        unsigned count = midi.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            if (midi.getPortName(i).find(fragment) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
    } catch (const RtMidiError&) {
    }
    return -1;
}

// Opening again while already open succeeds without touching anything. The objects are held in
// locals until both ports are open, so a failure leaves the members unchanged and hands whatever
// was created to KelvoMidiSettleBeforeDelete. The log, counts and arm masks carry over from an
// earlier session.
bool CTrellEmulator::Open(std::string* error) {
    if (mOpen.load()) return true;
    std::string failure;
    RtMidiIn* input = nullptr;
    RtMidiOut* output = nullptr;
    try {
        input = new RtMidiIn(KelvoMidiApi(), mOptions.mClientName);
        output = new RtMidiOut(KelvoMidiApi(), mOptions.mClientName);
        // Installed before a port opens so that no message lands in RtMidi's queue instead.
        // Receive may therefore run before Open returns.
        input->setCallback(&CTrellEmulator::ReceiveCallback, this);
        // System-exclusive messages are the protocol; timing and active sensing are noise.
        input->ignoreTypes(false, true, true);
        if (mOptions.mPeerOutput.empty()) {
            input->openVirtualPort(mOptions.mInPortName);
        } else {
            // An input object lists the ports it can read from, which are the peers' outputs. The
            // output side below is the mirror image.
            int port = FindPort(*input, mOptions.mPeerOutput);
            if (port < 0) {
                failure = "no MIDI output port named like '" + mOptions.mPeerOutput + "'";
            } else {
                input->openPort(static_cast<unsigned>(port), mOptions.mInPortName);
            }
        }
        // The output is tried only once the input has opened, so the text reports the first
        // failure.
        if (failure.empty()) {
            if (mOptions.mPeerInput.empty()) {
                output->openVirtualPort(mOptions.mOutPortName);
            } else {
                int port = FindPort(*output, mOptions.mPeerInput);
                if (port < 0) {
                    failure = "no MIDI input port named like '" + mOptions.mPeerInput + "'";
                } else {
                    output->openPort(static_cast<unsigned>(port), mOptions.mOutPortName);
                }
            }
        }
    } catch (const RtMidiError& e) {
        failure = e.getMessage();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        KelvoMidiSettleBeforeDelete(input, output);
        std::string text = "TRELL emulator: cannot open its MIDI ports on " +
                           RtMidi::getApiDisplayName(KelvoMidiApi()) + ": " + failure;
        SetError(text);
        if (error) *error = text;
        return false;
    }
    {
        std::lock_guard<std::mutex> hold(mOutputLock);
        mInput = input;
        mOutput = output;
    }
    {
        // Session state is reset before the worker starts. With mNextPing set to now, the first
        // ping goes out at once if pinging is on, and clearing mContacted makes the next ping
        // answer trigger the state reports again.
        std::lock_guard<std::mutex> hold(mLock);
        mStopping = false;
        mContacted = false;
        mSchedule.clear();
        mNextPing = TrellClock::now();
    }
    mOpen.store(true);
    mThread = std::thread(&CTrellEmulator::Run, this);
    return true;
}

// The worker is joined before the MIDI objects are taken away, so it has finished its last batch
// by then. Without a running thread, as after a failed Open or an earlier Close, the first block
// is skipped.
void CTrellEmulator::Close() {
    if (mThread.joinable()) {
        {
            // Setting the flag under mLock keeps the wake-up from falling between Run's test of
            // mStopping and its wait. Replies still queued are dropped.
            std::lock_guard<std::mutex> hold(mLock);
            mStopping = true;
            mSchedule.clear();
        }
        mChanged.notify_all();
        mThread.join();
    }
    mOpen.store(false);
    RtMidiIn* input;
    RtMidiOut* output;
    {
        // A send in progress on another thread finishes before the pointers are cleared; a later
        // one finds null and reports that the emulator is not open.
        std::lock_guard<std::mutex> hold(mOutputLock);
        input = mInput;
        output = mOutput;
        mInput = nullptr;
        mOutput = nullptr;
    }
    // The input callback may still run until the port is closed; it only touches state
    // guarded by mLock, which lives as long as this object.
    KelvoMidiSettleBeforeDelete(input, output);
}

void CTrellEmulator::SetPinging(bool on) {
    {
        std::lock_guard<std::mutex> hold(mLock);
        // Only the change from off to on makes a ping due immediately; switching on twice doesn't
        // bring the next one forward.
        if (on && !mPinging) mNextPing = TrellClock::now();
        mPinging = on;
    }
    mChanged.notify_all();
}

void CTrellEmulator::SetPingIntervalMs(int milliseconds) {
    {
        std::lock_guard<std::mutex> hold(mLock);
        mPingIntervalMs = ClampPing(milliseconds);
        // A shorter interval takes effect at once: with a ping due in 30000 ms, setting 500 moves
        // it to 500 ms from now. A longer one leaves the pending ping where it is and applies
        // after it.
        mNextPing = std::min(mNextPing, TrellClock::now() + std::chrono::milliseconds(mPingIntervalMs));
    }
    mChanged.notify_all();
}

// Must be called without mLock held, since both the count and SendBytes' error path take it.
// Failed pings are not counted.
bool CTrellEmulator::SendPing() {
    if (!SendBytes(TrellReport(kTrellPing))) return false;
    std::lock_guard<std::mutex> hold(mLock);
    ++mPingsSent;
    return true;
}

std::size_t CTrellEmulator::PingsSent() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mPingsSent;
}

bool CTrellEmulator::Send(const TrellBytes& message) { return SendBytes(message); }

// Sends the start message right away and leaves the result to the worker, pauseMs later. The
// result is built first so that a delay out of range sends nothing at all.
bool CTrellEmulator::StartSyncTest(int delaySamples, int pauseMs) {
    std::optional<TrellBytes> result = TrellSyncTestResult(delaySamples);
    if (!result) {
        SetError("TRELL emulator: a sync-test result of " + std::to_string(delaySamples) +
                 " samples does not fit the message (0 to " +
                 std::to_string(kTrellLargestSyncDelay) + ")");
        return false;
    }
    if (!SendBytes(TrellReport(kTrellSyncTest))) return false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        // A negative pause counts as zero, so the result is due immediately.
        ScheduleLocked(TrellClock::now() + std::chrono::milliseconds(std::max(pauseMs, 0)),
                       std::move(*result));
    }
    mChanged.notify_all();
    return true;
}

bool CTrellEmulator::StartSyncTest() {
    return StartSyncTest(mOptions.mSyncDelay, mOptions.mSyncPauseMs);
}

bool CTrellEmulator::SetArmMask(int bank, int mask) {
    if (bank < 0 || bank >= kTrellBankCount || mask < 0 || mask > 0xFF) return false;
    std::lock_guard<std::mutex> hold(mLock);
    mArmMasks[static_cast<std::size_t>(bank)] = mask;
    return true;
}

int CTrellEmulator::ArmMask(int bank) const {
    if (bank < 0 || bank >= kTrellBankCount) return -1;
    std::lock_guard<std::mutex> hold(mLock);
    return mArmMasks[static_cast<std::size_t>(bank)];
}

// True means the reports were queued, not that they were sent; a later send failure shows up only
// in LastError.
bool CTrellEmulator::SendArmingStatus() {
    if (!mOpen.load()) return false;
    {
        std::lock_guard<std::mutex> hold(mLock);
        ScheduleArmingStatusLocked(TrellClock::now());
    }
    mChanged.notify_all();
    return true;
}

std::vector<TrellReceived> CTrellEmulator::Received() const {
    std::lock_guard<std::mutex> hold(mLock);
    return {mLog.begin(), mLog.end()};
}

// Sequence numbers count every message received, and mLogFirst is the number of the oldest one
// still logged. With mLogFirst 40 and ten entries, asking from 43 skips three and returns 43 to
// 49, with next set to 50. Asking from 10 returns all ten; the older ones are gone. Passing next
// back in continues without gaps or repeats while the log still holds those entries.
std::vector<TrellReceived> CTrellEmulator::ReceivedSince(std::size_t sequence,
                                                         std::size_t* next) const {
    std::lock_guard<std::mutex> hold(mLock);
    if (next) *next = mReceivedTotal;
    std::size_t skip = sequence > mLogFirst ? sequence - mLogFirst : 0;
    if (skip >= mLog.size()) return {};
    return {mLog.begin() + static_cast<std::ptrdiff_t>(skip), mLog.end()};
}

std::size_t CTrellEmulator::ReceivedTotal() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mReceivedTotal;
}

std::size_t CTrellEmulator::CountOf(TrellCommand command) const {
    std::lock_guard<std::mutex> hold(mLock);
    return mCounts[Slot(command)];
}

// Searches only the retained log, whereas the count by command also includes entries already
// pushed out by kLogLimit.
std::size_t CTrellEmulator::CountOf(const TrellBytes& message) const {
    std::lock_guard<std::mutex> hold(mLock);
    return static_cast<std::size_t>(std::count_if(
        mLog.begin(), mLog.end(), [&](const TrellReceived& r) { return r.mBytes == message; }));
}

std::optional<TrellClock::time_point> CTrellEmulator::LastReceived(TrellCommand command) const {
    std::lock_guard<std::mutex> hold(mLock);
    return mLastTimes[Slot(command)];
}

// Advancing mLogFirst by the entries removed keeps it plus the log size equal to mReceivedTotal,
// so sequence numbers held by callers stay valid.
void CTrellEmulator::ClearReceived() {
    std::lock_guard<std::mutex> hold(mLock);
    mLogFirst += mLog.size();
    mLog.clear();
    mCounts.fill(0);
    mLastTimes.fill(std::nullopt);
}

// Counts run from the last ClearReceived, not from this call, so messages that came earlier can
// satisfy it at once. False means the timeout passed first.
bool CTrellEmulator::WaitForCount(TrellCommand command, std::size_t count,
                                  std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, timeout, [&] { return mCounts[Slot(command)] >= count; });
}

bool CTrellEmulator::WaitForMessage(const TrellBytes& message,
                                    std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, timeout, [&] {
        return std::any_of(mLog.begin(), mLog.end(),
                           [&](const TrellReceived& r) { return r.mBytes == message; });
    });
}

// Waits for a message numbered sequence or higher; the next value from ReceivedSince fits here
// directly.
bool CTrellEmulator::WaitForReceived(std::size_t sequence,
                                     std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(mLock);
    return mChanged.wait_for(hold, timeout, [&] { return mReceivedTotal > sequence; });
}

std::string CTrellEmulator::FindOwnPort(RtMidi& lister, const std::string& client,
                                        const std::string& port) {
    try {
        const std::string suffix = ":" + port;
        unsigned count = lister.getPortCount();
        for (unsigned i = 0; i < count; ++i) {
            std::string name = lister.getPortName(i);
            // Matches a name that starts with the client and ends in a colon and the port,
            // whatever stands between. The size test must come first: for a name of 3 characters
            // and a suffix of 4, the subtraction would wrap around.
            if (name.rfind(client, 0) == 0 && name.size() >= suffix.size() &&
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                return name;
            }
        }
    } catch (const RtMidiError&) {
    }
    return {};
}

std::string CTrellEmulator::OutPortFullName() const {
    // Holding the lock during the listing keeps Close from taking the object away meanwhile.
    std::lock_guard<std::mutex> hold(mOutputLock);
    // The input object lists the service's output ports, the emulator's own among them.
    return mInput ? FindOwnPort(*mInput, mOptions.mClientName, mOptions.mOutPortName) : std::string();
}

std::string CTrellEmulator::InPortFullName() const {
    std::lock_guard<std::mutex> hold(mOutputLock);
    return mOutput ? FindOwnPort(*mOutput, mOptions.mClientName, mOptions.mInPortName) : std::string();
}

std::string CTrellEmulator::LastError() const {
    std::lock_guard<std::mutex> hold(mLock);
    return mLastError;
}

void CTrellEmulator::SetError(const std::string& text) {
    std::lock_guard<std::mutex> hold(mLock);
    mLastError = text;
}

// MIDI receive thread (RtMidi's callback).
void CTrellEmulator::ReceiveCallback(double, std::vector<unsigned char>* message, void* emulator) {
    if (message == nullptr || emulator == nullptr) return;
    try {
        static_cast<CTrellEmulator*>(emulator)->Receive(*message);
    } catch (...) {
        // Nothing may leave RtMidi's thread; a message lost for want of memory is just lost.
    }
}

void CTrellEmulator::Receive(const std::vector<unsigned char>& message) {
    TrellReceived record;
    record.mTime = TrellClock::now();
    record.mBytes = message;
    record.mCommand = TrellIdentifyCommand(message);
    {
        std::lock_guard<std::mutex> hold(mLock);
        switch (record.mCommand) {
            case TrellCommand::kReset:
                // All replies share the arrival time, and equal times keep their order, so
                // reset-complete goes out ahead of the arming reports. They are only queued here,
                // leaving the sending to the worker.
                ScheduleLocked(record.mTime, TrellReport(kTrellResetComplete));
                ScheduleArmingStatusLocked(record.mTime);
                break;
            case TrellCommand::kArmAll:
                mArmMasks.fill(0xFF);
                break;
            case TrellCommand::kDisarmAll:
                mArmMasks.fill(0x00);
                break;
            case TrellCommand::kPingAnswer:
                if (!mContacted) {
                    // First word from a host: tell it the machine's state, as far as set.
                    mContacted = true;
                    if (auto speed = TrellTapeSpeedReport(mOptions.mTapeSpeed)) {
                        ScheduleLocked(record.mTime, std::move(*speed));
                    }
                    if (auto model = TrellModelReport(mOptions.mModel)) {
                        ScheduleLocked(record.mTime, std::move(*model));
                    }
                }
                break;
            default:
                break;
        }
        mCounts[Slot(record.mCommand)] += 1;
        mLastTimes[Slot(record.mCommand)] = record.mTime;
        // The record is moved from here, so the count and time above have to be updated first.
        mLog.push_back(std::move(record));
        ++mReceivedTotal;
        // Dropping the oldest entry moves mLogFirst along with it, which ReceivedSince relies on
        // to turn a sequence number into a log position.
        if (mLog.size() > kLogLimit) {
            mLog.pop_front();
            ++mLogFirst;
        }
    }
    mChanged.notify_all();
}

// The caller holds mLock and notifies mChanged afterwards; otherwise Run could sleep past a
// message due earlier than its planned wake-up.
void CTrellEmulator::ScheduleLocked(TrellClock::time_point due, TrellBytes bytes) {
    // Kept in due order; equal times keep the order in which they were scheduled.
    auto at = std::upper_bound(mSchedule.begin(), mSchedule.end(), due,
                               [](TrellClock::time_point t, const CScheduled& s) { return t < s.mDue; });
    mSchedule.insert(at, CScheduled{due, std::move(bytes)});
}

// The masks are read now, not when the messages go out, so a change made after this call doesn't
// alter reports already queued. The done message follows the last bank.
void CTrellEmulator::ScheduleArmingStatusLocked(TrellClock::time_point due) {
    for (int bank = 0; bank < kTrellBankCount; ++bank) {
        ScheduleLocked(due, *TrellArmingStatus(bank, mArmMasks[static_cast<std::size_t>(bank)]));
    }
    ScheduleLocked(due, TrellReport(kTrellArmingDone));
}

// Each pass collects what is due under mLock, sends it unlocked, then starts over with a fresh
// time. It sleeps only when a pass finds nothing to do.
void CTrellEmulator::Run() {
    std::unique_lock<std::mutex> hold(mLock);
    while (!mStopping) {
        TrellClock::time_point now = TrellClock::now();
        std::vector<TrellBytes> due;
        bool ping = false;
        if (mPinging && now >= mNextPing) {
            ping = true;
            // Stepping from the planned time keeps the rhythm free of drift: at 100 ms, a ping
            // planned for 1000 and handled at 1030 is followed by one at 1100. Handled at 1250,
            // the next is 1350, so missed pings are skipped instead of sent in a burst.
            mNextPing += std::chrono::milliseconds(mPingIntervalMs);
            if (mNextPing < now) mNextPing = now + std::chrono::milliseconds(mPingIntervalMs);
        }
        while (!mSchedule.empty() && mSchedule.front().mDue <= now) {
            due.push_back(std::move(mSchedule.front().mBytes));
            mSchedule.erase(mSchedule.begin());
        }
        if (ping || !due.empty()) {
            // Sending takes mOutputLock and may take mLock to record a count or an error, so
            // holding mLock here would deadlock.
            hold.unlock();
            if (ping) SendPing();
            for (const TrellBytes& bytes : due) SendBytes(bytes);
            hold.lock();
            continue;
        }
        TrellClock::time_point wake = now + std::chrono::milliseconds(kLongestPingMs);
        if (mPinging) wake = std::min(wake, mNextPing);
        if (!mSchedule.empty()) wake = std::min(wake, mSchedule.front().mDue);
        // Early or spurious wake-ups do no harm, because the loop works out again what is due.
        mChanged.wait_until(hold, wake);
    }
}

// Holding mOutputLock through sendMessage also keeps the worker and outside callers from sending
// at the same time. Callers must hold neither mutex.
bool CTrellEmulator::SendBytes(const TrellBytes& bytes) {
    std::string failure;
    {
        std::lock_guard<std::mutex> hold(mOutputLock);
        if (mOutput == nullptr) {
            failure = "the emulator is not open";
        } else {
            try {
                mOutput->sendMessage(&bytes);
                return true;
            } catch (const RtMidiError& e) {
                failure = e.getMessage();
            }
        }
    }
    // Outside mOutputLock: mLock is never taken while holding it.
    SetError("TRELL emulator: sending " + TrellHexText(bytes) + " failed: " + failure);
    return false;
}
