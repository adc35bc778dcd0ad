// Deckhand kernel: construction, initialisation, destruction and the state chunk.

#include "CDeckhandKernel.h"

#include <pwd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <thread>

#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageLog.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "CKelvoSharedMemory.h"
#include "KelvoMachineModels.h"
#include "midi/KelvoMidiService.h"

namespace {

struct SettingDefinition {
    const char* key;
    bool preferences;  // false: travels in the state chunk
};

// Defaults: -1 for the two port entries, 0 for all others.
constexpr SettingDefinition kSettingTable[kDeckhandSettingCount] = {
    {"CurrentTapeMachine", false},     {"CurrentMidiInput", false},
    {"CurrentMidiOutput", false},      {"LatencyMode", false},
    {"CurrentOffsetSamples", true},    {"Machine1SyncSamples7", true},
    {"Machine2SyncSamples7", true},    {"Machine3SyncSamples7", true},
    {"Machine1SyncSamples15", true},   {"Machine2SyncSamples15", true},
    {"Machine3SyncSamples15", true},   {"Machine1SyncSamples30", true},
    {"Machine2SyncSamples30", true},   {"Machine3SyncSamples30", true},
    {"Machine1TypeID", true},          {"Machine2TypeID", true},
    {"Machine3TypeID", true},
};

constexpr unsigned kGeneralMessageCategory = 0;
constexpr const char kPreferencesWriteFailedText[] =
    "The measured delays and the offset could not be saved in the preferences. They stay in "
    "use, and saving is tried again at the next change and when the plug-in closes.";

constexpr int kChunkEntryCount = kSettingOffsetSamples;  // entries 0..3 travel in the chunk

float ReadFloatLE(const uint8_t* bytes) {
    uint32_t bits = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                    (uint32_t(bytes[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// floor(value) as an int; a value that is not a number or lies outside the int range gives
// fallback (the older chunk is outside input and may hold any bit pattern).
int FloorToInt(float value, int fallback) {
    float floored = std::floor(value);
    if (!(floored >= -2147483648.0f && floored < 2147483648.0f)) return fallback;
    return int(floored);
}

}  // namespace

void CDeckhandKernel::SpinLock::lock() noexcept {
    // Held for a few loads and stores only: spin, and give the processor away now and then in
    // case the holder was preempted.
    for (unsigned spins = 0; mFlag.test_and_set(std::memory_order_acquire); ++spins) {
        if ((spins & 1023u) == 1023u) std::this_thread::yield();
    }
}

CDeckhandKernel::CDeckhandKernel(CKelvoAudioPluginHost* host, int latencyLimit)
    : mHost(host), mLatencyLimit(latencyLimit) {
    for (auto& bank : mArmBytes) bank.store(0, std::memory_order_relaxed);
    mSharedBlock = new CKelvoSharedMemory();
    try {
        mSettings = new CKelvoSettings(kKelvoMakerPrefix, "Deckhand", kDeckhandSettingCount, 0,
                                       kDeckhandChunkMarker);
        DefineSettings();
        // A first run creates the domain; a domain that lacks keys gets them, with what was
        // read kept and the defaults for the rest.
        int written = 0;
        if (mSettings->Load() != 0) written = mSettings->Save();
        mMessageLog = new CKelvoMessageLog();
        mMessageLog->SetTitle("Deckhand");
        mMessageLog->SetCategories(2, true);  // 0 general, 1 MIDI errors
        NotePreferencesWritten(written);
    } catch (...) {
        delete mMessageLog;
        delete mSettings;
        delete mSharedBlock;
        throw;
    }
    mMessageQueue = host ? host->GetMessageQueue() : nullptr;
}

void CDeckhandKernel::SaveChangedPreferences() {
    if (mSettings != nullptr && mSettings->PreferencesChanged())
        NotePreferencesWritten(mSettings->Save());
}

void CDeckhandKernel::NotePreferencesWritten(int saveResult) {
    if (saveResult == 0) {
        mPreferencesWriteFailed = false;
        return;
    }
    if (!mPreferencesWriteFailed && mMessageLog != nullptr)
        mMessageLog->Add(kGeneralMessageCategory, kPreferencesWriteFailedText);
    mPreferencesWriteFailed = true;
}

void CDeckhandKernel::DefineSettings() {
    for (int i = 0; i < kDeckhandSettingCount; ++i) {
        int defaultValue =
            (i == kSettingCurrentMidiInput || i == kSettingCurrentMidiOutput) ? -1 : 0;
        mSettings->DefineInt(i, kSettingTable[i].key, defaultValue, kSettingTable[i].preferences);
    }
}

int CDeckhandKernel::Init(long sampleRate, long blockSize) {
    SetSampleRate(int(sampleRate));
    SetBlockSize(int(blockSize));

    bool inputFailed = false;
    {
        std::lock_guard<std::mutex> guard(mInputLock);
        if (mMidiIn == nullptr) {
            try {
                mMidiIn = new RtMidiIn(KelvoMidiApi(), "RtMidi Input Client", 100);
            } catch (RtMidiError& error) {
                LogMidiError(error);
                inputFailed = true;
            } catch (std::bad_alloc&) {
                inputFailed = true;  // the new-handler has told the user
            }
        }
    }
    {
        std::lock_guard<std::mutex> guard(mOutputLock);
        if (mMidiOut == nullptr) {
            try {
                mMidiOut = new RtMidiOut(KelvoMidiApi(), "RtMidi Output Client");
            } catch (RtMidiError& error) {
                LogMidiError(error);
                return 1;
            } catch (std::bad_alloc&) {
                return 1;
            }
        }
    }
    if (inputFailed) return 1;  // no block is opened: this kernel never writes it

    // A block that another process cut short is opened afresh: publishing starts again here.
    if (mSharedBlock->Data() == nullptr || mBlockChannel.IsLost()) {
        mBlockChannel.Close();
        mBlockLossLogged = false;
        if (mSharedBlock->Open(SharedSyncBlock::kSize) != 0) {
            LogForeignSharedObject();
            return 1;
        }
        if (mSharedBlock->Map() != 0) {
            mSharedBlock->Close();
            return 1;
        }
        // Without the channel a reader could see a half-written record: no channel, no block.
        if (mBlockChannel.Attach(*mSharedBlock) != 0) {
            LogForeignSharedObject();
            mSharedBlock->Close();
            return 1;
        }
    }

    mTapeSpeed.store(2, std::memory_order_relaxed);  // 30 ips until the unit says otherwise
    mPostRoll.store(0, std::memory_order_relaxed);
    mMonitorMode.store(0, std::memory_order_relaxed);
    SetCurrentMachine(mSettings->GetInt(kSettingCurrentTapeMachine));
    SetLatencyMode(mSettings->GetInt(kSettingLatencyMode));
    SetOffsetSamples(mSettings->GetInt(kSettingOffsetSamples));
    TakeSlotsFromSettings(2);
    for (int slot = 0; slot < kMachineSlotCount; ++slot)
        mModelIndex[slot].store(mSettings->GetInt(kSettingFirstTypeId + slot),
                                std::memory_order_relaxed);

    int input = mSettings->GetInt(kSettingCurrentMidiInput);
    int output = mSettings->GetInt(kSettingCurrentMidiOutput);
    if (input >= 0) OpenMidiInput(input);
    if (output >= 0) OpenMidiOutput(output);
    return 0;
}

void CDeckhandKernel::TakeSlotsFromSettings(int speed) {
    if (speed < 0 || speed >= kTapeSpeedCount) return;
    for (int slot = 0; slot < kMachineSlotCount; ++slot)
        mSyncSamples[slot].store(mSettings->GetInt(DeckhandSyncSetting(slot, speed)),
                                 std::memory_order_relaxed);
}

void CDeckhandKernel::CloseAndDeleteMidi() {
    // Stop the MIDI receive thread first: once the input object is gone no callback can
    // reach the settings, the log or the block that the rest of the destructor takes down.
    // The objects leave the kernel under their locks and are closed and deleted outside
    // them: deleting the input joins RtMidi's receive thread, which may wait for the output's
    // lock in a ping answer (it then finds no output and sends nothing).
    RtMidiIn* input;
    RtMidiOut* output;
    {
        std::lock_guard<std::mutex> guard(mInputLock);
        input = mMidiIn;
        mMidiIn = nullptr;
        mMidiInPort.store(-1, std::memory_order_relaxed);
    }
    {
        std::lock_guard<std::mutex> guard(mOutputLock);
        output = mMidiOut;
        mMidiOut = nullptr;
        mMidiOutPort.store(-1, std::memory_order_relaxed);
    }
    KelvoMidiSettleBeforeDelete(input, output);  // close, let JACK let go, then delete
}

CDeckhandKernel::~CDeckhandKernel() {
    CloseAndDeleteMidi();
    // What the idle has not written yet, or could not write, reaches the domain here. An
    // instance with nothing new leaves the domain to the others: another instance may have
    // stored a newer measurement since.
    if (mSettings != nullptr && (mSettings->PreferencesChanged() || mPreferencesWriteFailed))
        mSettings->Save();
    delete mSettings;
    mSettings = nullptr;
    if (mSharedBlock != nullptr) {
        if (mSharedBlock->Data() != nullptr) {
            const uint8_t zeros[SharedSyncBlock::kSize] = {};
            mBlockChannel.WriteWholeBytes(zeros);  // readers lose their sync
        }
        mBlockChannel.Close();
        mSharedBlock->Close();  // the named object stays in the system
        delete mSharedBlock;
        mSharedBlock = nullptr;
    }
    mChunk.Release();
    delete mMessageLog;
    mMessageLog = nullptr;
}

const uint8_t* CDeckhandKernel::BuildChunk(uint32_t* size) {
    if (mSettings == nullptr) {
        if (size) *size = 0;
        return nullptr;
    }
    return mChunk.Build(*mSettings, size);
}

void CDeckhandKernel::ReleaseChunk() { mChunk.Release(); }

int CDeckhandKernel::LoadChunk(const uint8_t* data, uint32_t size) {
    if (data == nullptr || size < 8 || mSettings == nullptr) return 1;
    if (std::memcmp(data, kDeckhandChunkMarker, 8) != 0) {
        // The older form: two floats, a choosing the input port among the ports the service
        // has, b the machine slot.
        float a = ReadFloatLE(data);
        float b = ReadFloatLE(data + 4);
        unsigned count = 0;
        bool haveInput;
        {
            std::lock_guard<std::mutex> guard(mInputLock);
            haveInput = mMidiIn != nullptr;
            if (haveInput) count = mMidiIn->getPortCount();
        }
        if (haveInput && count > 0) {
            // In 64 bits: a product that floors to the lowest int must not wrap to a port.
            const int64_t index = int64_t(FloorToInt(float(count + 1) * a, 0)) - 1;
            if (index >= 0) {
                OpenMidiInput(int(index));
            } else {
                std::lock_guard<std::mutex> guard(mInputLock);
                if (mMidiInPort.load(std::memory_order_relaxed) >= 0) CloseInputLocked();
            }
        }
        SetCurrentMachine(FloorToInt(3.0f * b, -1));
        SetLatencyMode(kLatencyModeTape);
    } else {
        // The chunk's entries (0..3) are parsed into the registry and read back while the
        // publications of the other threads leave them alone; a refused chunk gets the
        // entries it may have half written put back.
        int32_t saved[kChunkEntryCount];
        {
            std::lock_guard<SpinLock> guard(mStateLock);
            mRestoringChunk = true;
            for (int entry = 0; entry < kChunkEntryCount; ++entry)
                saved[entry] = mSettings->GetInt(entry);
        }
        bool refused = mSettings->ParseChunk(data, size) != 0;
        int input = mSettings->GetInt(kSettingCurrentMidiInput);
        int output = mSettings->GetInt(kSettingCurrentMidiOutput);
        {
            std::lock_guard<SpinLock> guard(mStateLock);
            if (refused) {
                for (int entry = 0; entry < kChunkEntryCount; ++entry)
                    mSettings->SetInt(entry, saved[entry]);
            } else {
                SetCurrentMachine(mSettings->GetInt(kSettingCurrentTapeMachine));
                SetLatencyMode(mSettings->GetInt(kSettingLatencyMode));
                SetOffsetSamples(mSettings->GetInt(kSettingOffsetSamples));
                TakeSlotsFromSettings(TapeSpeed());
                for (int slot = 0; slot < kMachineSlotCount; ++slot)
                    mModelIndex[slot].store(mSettings->GetInt(kSettingFirstTypeId + slot),
                                            std::memory_order_relaxed);
            }
            mRestoringChunk = false;
        }
        if (refused) return 1;
        if (input >= 0) OpenMidiInput(input);
        if (output >= 0) OpenMidiOutput(output);
    }
    Publish();
    if (mHost != nullptr) mHost->RefreshEditor();
    mResetPending.store(true, std::memory_order_relaxed);  // every ping asks for a reset now
    return 0;
}

void CDeckhandKernel::TypeName(int model, char* text) const {
    if (text == nullptr) return;
    const char* name;
    if (ConnectionState() == kConnNotFound) {
        name = "Not Connected";
    } else {
        name = KelvoMachineModelName(model);
        if (name == nullptr) name = "ERR";
    }
    std::snprintf(text, 17, "%s", name);
}

void CDeckhandKernel::StoreSlotSync(int slot) {
    int speed = TapeSpeed();
    if (mSettings == nullptr || !SlotInRange(slot) || speed < 0 || speed >= kTapeSpeedCount)
        return;
    mSettings->SetInt(DeckhandSyncSetting(slot, speed), SyncSamples(slot));
    int model = mModelIndex[slot].load(std::memory_order_relaxed);
    if (mSettings->GetInt(kSettingFirstTypeId + slot) != model) {
        // Another machine in this slot: its delays at the other speeds are unknown.
        mSettings->SetInt(kSettingFirstTypeId + slot, model);
        for (int other = 0; other < kTapeSpeedCount; ++other)
            if (other != speed) mSettings->SetInt(DeckhandSyncSetting(slot, other), 0);
    }
}

void CDeckhandKernel::SetMachineType(int slot, int model) {
    if (!SlotInRange(slot)) return;
    mModelIndex[slot].store(model, std::memory_order_relaxed);
    if (slot == CurrentMachine()) Post(kMsgMachineType, model);
}

int CDeckhandKernel::SyncSamples(int slot) const {
    return SlotInRange(slot) ? mSyncSamples[slot].load(std::memory_order_relaxed) : 0;
}

int CDeckhandKernel::MachineType(int slot) const {
    return SlotInRange(slot) ? mModelIndex[slot].load(std::memory_order_relaxed) : 0;
}

uint8_t CDeckhandKernel::ArmMask(int bank) const {
    if (bank < 0 || bank >= kArmBankCount) return 0;
    return mArmBytes[bank].load(std::memory_order_relaxed);
}

bool CDeckhandKernel::IsBlockMapped() const {
    return mSharedBlock != nullptr && mSharedBlock->Data() != nullptr;
}

namespace {

// "user NAME (uid N)", or "uid N" for an id without a name.
std::string DescribeUser(uid_t uid) {
    char buffer[1024];
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(uid) + ")";
    return "uid " + std::to_string(uid);
}

constexpr unsigned kSharedBlockCategory = 0;

}  // namespace

// User-interface thread, after an Open or Attach that failed.
void CDeckhandKernel::LogForeignSharedObject() {
    if (mMessageLog == nullptr) return;
    uid_t owner = 0;
    std::string name;
    if (mSharedBlock->OwnedByAnotherUser(&owner)) {
        name = CKelvoSharedMemory::ObjectName();
    } else if (mBlockChannel.OwnedByAnotherUser(&owner)) {
        name = mBlockChannel.SequenceName();
    } else {
        return;
    }
    mMessageLog->Add(kSharedBlockCategory,
                     "The shared memory object " + name + " belongs to " + DescribeUser(owner) +
                         ", not to you. Deckhand leaves it alone and publishes no delays.");
}

// User-interface thread (the editor's idle).
void CDeckhandKernel::CheckSharedBlock() {
    if (mBlockLossLogged || mSharedBlock == nullptr || !mBlockChannel.IsAttached()) return;
    if (!mBlockChannel.CheckLost()) return;
    mBlockLossLogged = true;
    if (mMessageLog == nullptr) return;
    mMessageLog->Add(kSharedBlockCategory,
                     "Another program cut the shared memory object " +
                         std::string(CKelvoSharedMemory::ObjectName()) +
                         " short. Deckhand publishes no delays until it is initialised again.");
}

void CDeckhandKernel::Post(int32_t code, int32_t value) noexcept {
    if (mMessageQueue == nullptr) return;
    KelvoMessage record{code, value, 0};
    mMessageQueue->Push(&record, kKelvoMessageShortSize);
}

void CDeckhandKernel::PostFull(int32_t code, int32_t value, int32_t value2) noexcept {
    if (mMessageQueue == nullptr) return;
    KelvoMessage record{code, value, value2};
    mMessageQueue->Push(&record, kKelvoMessageFullSize);
}

void CDeckhandKernel::PostPrepared(KelvoMessage& record, int32_t value) noexcept {
    if (mMessageQueue == nullptr) return;
    record.value = value;
    mMessageQueue->Push(&record, kKelvoMessageShortSize);
}

void CDeckhandKernel::NoteHostPlaying(bool playing) noexcept {
    mHostPlaying.store(playing, std::memory_order_relaxed);
    PostPrepared(mHostPlayingRecord, playing ? 1 : 0);
}
