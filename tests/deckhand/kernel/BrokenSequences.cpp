/*
 * Holds a table of damaged MIDI input with the outcome expected for each case, and the code that
 * sets a kernel up for a case and then compares. PrepareForBrokenSequence has to run first,
 * because the expectations count from its state: queue drained, block zeroed. The caller then
 * delivers the case's events, singly or run together by Joined, and hands the answers it collected
 * to CheckBrokenSequence, which reports the differences as text.
 */
#include "BrokenSequences.h"

#include <cstdio>
#include <sstream>

#include "CKelvoSettings.h"

namespace DeckhandTest {

namespace {
constexpr int kModel = 3;
constexpr int kSpeedAfterInit = 2;  // Init takes the 30 ips delays

std::string Hex(const Bytes& bytes) {
    std::string text;
    char pair[4];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X ", b);
        text += pair;
    }
    return text;
}

std::string Hex(const std::vector<Bytes>& messages) {
    std::string text;
    for (const Bytes& m : messages) text += "[" + Hex(m) + "]";
    return text;
}
}  // namespace

std::vector<BrokenSequence> BrokenSequences() {
    const Bytes ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
    const Bytes stop = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x12, 0xF7};
    // Ends after the data byte 05; a whole result goes on with 10 F7, as in the third case.
    const Bytes cutResult = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05};
    const std::vector<KelvoMessage> result646 = {
        {kMsgSyncTest, 0, 0}, {kMsgLatencySamples, 646, 0}, {kMsgMachineType, kModel, 0}};
    // Values follow the struct's order: name, events, delay, arm byte, pings, posts, published,
    // answers. A cut message must leave no trace, yet the message after it still counts. 8A has
    // its high bit set, so it can't be data and spoils its message, while F8 is a real-time byte,
    // which MIDI allows inside a system-exclusive message, so that result still gives 646.
    return {
        {"a sync-test result cut after its first data byte, then Stop",
         {cutResult, stop}, 0, 0, 0, {{kMsgStop, 0, 0}}, false, {}},
        {"an arming status cut before its last data byte, then a ping",
         {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A}, ping},
         0, 0, 1, {}, false, {CommandBytes(kCmdPingAnswer)}},
        {"a cut sync-test result, then a whole one",
         {cutResult, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7}},
         646, 0, 0, result646, true, {}},
        {"a status byte among an arming status's data bytes",
         {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x8A, 0x05, 0xF7}}, 0, 0, 0, {}, false, {}},
        {"a sync-test result whose F7 never comes",
         {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10}}, 0, 0, 0, {}, false, {}},
        {"a real-time byte among a sync-test result's data bytes",
         {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0xF8, 0x10, 0xF7}},
         646, 0, 0, result646, true, {}},
    };
}

// Draining and zeroing come after the two setters, so that nothing these post or publish is taken
// for an effect of the sequence.
void PrepareForBrokenSequence(KernelRig& rig, BlockReader& block) {
    CDeckhandKernel& k = *rig.kernel;
    k.SetCurrentMachine(0);
    k.SetMachineType(0, kModel);
    rig.host->Drain();
    block.WriteZeros();
}

std::string CheckBrokenSequence(const BrokenSequence& sequence, KernelRig& rig,
                                BlockReader& block, const std::vector<Bytes>& answers) {
    CDeckhandKernel& k = *rig.kernel;
    std::ostringstream out;
    if (k.SyncSamples(0) != sequence.delay)
        out << "delay " << k.SyncSamples(0) << ", not " << sequence.delay << "\n";
    int stored = k.GetSettings()->GetInt(DeckhandSyncSetting(0, kSpeedAfterInit));
    if (stored != sequence.delay) out << "stored delay " << stored << ", not " << sequence.delay << "\n";
    if (k.ArmMask(2) != sequence.armMask)
        out << "arm byte " << int(k.ArmMask(2)) << ", not " << sequence.armMask << "\n";
    if (k.PingCount() != sequence.pings)
        out << "pings " << k.PingCount() << ", not " << sequence.pings << "\n";
    // Draining empties the queue, so a second check of the same rig would find no posts.
    std::vector<KelvoMessage> posts = rig.host->Drain();
    if (posts != sequence.posts)
        out << "posts " << Describe(posts) << ", not " << Describe(sequence.posts) << "\n";
    // An unpublished case expects the 25 zero bytes from PrepareForBrokenSequence to be still
    // there.
    Bytes expectedBlock = sequence.published
                              ? BlockBytes(0, sequence.delay, 0, 0, 0, kModel, 0, 0, 0)
                              : Bytes(25, 0);
    Bytes published = block.ReadOrEmpty();
    if (published != expectedBlock)
        out << "block " << Hex(published) << ", not " << Hex(expectedBlock) << "\n";
    if (answers != sequence.answers)
        out << "answers " << Hex(answers) << ", not " << Hex(sequence.answers) << "\n";
    return out.str();
}

// Event boundaries vanish: the first case becomes 14 bytes, with the F0 of Stop straight after the
// 05 of the cut result.
Bytes Joined(const std::vector<Bytes>& events) {
    Bytes all;
    for (const Bytes& event : events) all.insert(all.end(), event.begin(), event.end());
    return all;
}

}  // namespace DeckhandTest
