/*
 * Runs a chain of plug-in instances as a host would and saves or restores it as a session file.
 * Bundles are loaded first, instances are inserted from them, and a separate thread then renders a
 * test tone through the chain while the owning thread does idle work and window events. The two
 * threads share the instance list without a lock, so insertion is refused until StopAudio has
 * joined the thread. Block count, peak and stop request pass between them as atomics. Session
 * files are built and parsed completely in memory.
 */
#include "CBenchSession.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "gui/CHostWindow.h"

namespace {

// Eight characters without a terminating zero, so the code uses sizeof and memcmp on it, not
// string functions.
constexpr char kSessionMagic[8] = {'K', 'L', 'V', 'O', 'S', 'E', 'S', 'S'};
constexpr uint32_t kSessionVersion = 1;
// Bounds for reading a session file: nothing a session of ours comes near.
constexpr uint32_t kMaximumInstances = 256;
constexpr uint32_t kMaximumChunks = 64;
// 16 x 2^20 = 16777216 bytes for one chunk record.
constexpr uint32_t kMaximumRecord = 16u << 20;
constexpr double kTonePi = 3.14159265358979323846;

// Takes the high byte first, so 0x6A636161 gives 'jcaa' with the quotes included.
std::string FourCC(OSType code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        // Bytes outside printable ASCII become '?', which keeps control characters out of
        // messages.
        text += (c >= 32 && c < 127) ? c : '?';
    }
    return "'" + text + "'";
}

// Low byte first: 0x1234 is appended as 34 12, whatever the host's byte order.
void PutU16(std::string* out, uint16_t value) {
    out->push_back(char(value & 0xFF));
    out->push_back(char(value >> 8));
}

void PutU32(std::string* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out->push_back(char((value >> (8 * i)) & 0xFF));
    }
}

// Reads a session file front to back; every read checks what is left.
class CSessionReader {
public:
    // Keeps a reference, so the string must outlive the reader and the pointers that Bytes hands
    // out.
    explicit CSessionReader(const std::string& bytes) : mBytes(bytes) {}
    bool Bytes(size_t count, const char** at) {
        // mOffset never passes the size, so the subtraction cannot wrap; adding count to mOffset
        // instead could overflow for a huge count. A failed read leaves the position where it was.
        if (mBytes.size() - mOffset < count) return false;
        *at = mBytes.data() + mOffset;
        mOffset += count;
        return true;
    }
    bool U16(uint16_t* value) {
        const char* at;
        if (!Bytes(2, &at)) return false;
        *value = uint16_t(uint8_t(at[0]) | (uint8_t(at[1]) << 8));
        return true;
    }
    bool U32(uint32_t* value) {
        const char* at;
        if (!Bytes(4, &at)) return false;
        *value = 0;
        // The uint8_t cast comes before widening: where char is signed, a byte of 0xFF would
        // otherwise become -1 and set all the higher bits.
        for (int i = 0; i < 4; ++i) *value |= uint32_t(uint8_t(at[i])) << (8 * i);
        return true;
    }
    bool AtEnd() const { return mOffset == mBytes.size(); }

private:
    const std::string& mBytes;
    size_t mOffset = 0;
};

// One plug-in chunk as it lies in the file; the record is carried as opaque bytes.
struct SavedChunk {
    OSType mId;
    std::vector<uint8_t> mRecord;
};

// An instance as read from the file. The name is what later finds its bundle, since bundle
// positions are not saved.
struct SavedInstance {
    std::string mName;
    int32_t mEffectType;
    std::vector<SavedChunk> mChunks;
};

// Checks the whole file before anything is created from it. On failure *why holds the reason and
// *instances may already hold the entries read so far, so the caller must use them only after
// true.
bool ParseSession(const std::string& bytes, std::vector<SavedInstance>* instances,
                  std::string* why) {
    CSessionReader reader(bytes);
    const char* magic;
    uint32_t version = 0;
    uint32_t count = 0;
    if (!reader.Bytes(sizeof kSessionMagic, &magic) ||
        std::memcmp(magic, kSessionMagic, sizeof kSessionMagic) != 0) {
        *why = "not a session file";
        return false;
    }
    if (!reader.U32(&version) || version != kSessionVersion) {
        *why = "unknown session version";
        return false;
    }
    if (!reader.U32(&count) || count > kMaximumInstances) {
        *why = "bad instance count";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        SavedInstance saved;
        uint16_t nameLength = 0;
        const char* name;
        uint32_t type = 0;
        uint32_t chunks = 0;
        // The order matters: each operand reads the next field, and the name can be read only once
        // its length is known. The type is stored unsigned, so values above INT32_MAX are refused
        // before the cast to int32_t.
        if (!reader.U16(&nameLength) || !reader.Bytes(nameLength, &name) || !reader.U32(&type) ||
            !reader.U32(&chunks) || chunks > kMaximumChunks || type > INT32_MAX) {
            *why = "truncated or bad instance " + std::to_string(i);
            return false;
        }
        saved.mName.assign(name, nameLength);
        saved.mEffectType = int32_t(type);
        for (uint32_t c = 0; c < chunks; ++c) {
            uint32_t id = 0;
            uint32_t length = 0;
            const char* record;
            // The length limit is tested before the bytes are taken, and the vector is allocated
            // only after both succeed.
            if (!reader.U32(&id) || !reader.U32(&length) || length > kMaximumRecord ||
                !reader.Bytes(length, &record)) {
                *why = "truncated chunk in instance " + std::to_string(i);
                return false;
            }
            saved.mChunks.push_back(
                SavedChunk{id, std::vector<uint8_t>(record, record + length)});
        }
        instances->push_back(std::move(saved));
    }
    // Leftover bytes mean that the counts and the contents disagree, so the file is refused.
    if (!reader.AtEnd()) {
        *why = "trailing bytes after the last instance";
        return false;
    }
    return true;
}

}  // namespace

CBenchSession::CBenchSession() = default;

CBenchSession::~CBenchSession() {
    // The audio thread walks mInstances, so it must have ended before the first instance goes.
    StopAudio();
    while (!mInstances.empty()) {
        // Instances go in reverse order of insertion, all of them before the bundles they were
        // created from.
        Remove(mInstances.back().get());
        mInstances.pop_back();
    }
    mBundles.clear();
}

// A bundle that fails to load is destroyed on return and takes no index. Each loaded one gets a
// pointer to mHost, which is declared before mBundles and therefore outlives them.
int32_t CBenchSession::LoadBundle(const std::string& bundlePath, std::string* error) {
    auto bundle = std::make_unique<CKitBundle>();
    const int32_t result = bundle->Load(bundlePath, &mHost);
    if (result != kKitNoError) {
        if (error) *error = bundle->Error();
        return result;
    }
    mBundles.push_back(std::move(bundle));
    return kKitNoError;
}

const KitRegistration& CBenchSession::Registration(size_t bundle) const {
    return *mBundles[bundle]->Registration();
}

std::string CBenchSession::DescribeRegistration(const KitRegistration& r) {
    std::ostringstream text;
    char version[16];
    // Hexadecimal, so 0x30100 prints as 0x30100; the longest result, 0x and eight digits, fits the
    // 16 bytes.
    std::snprintf(version, sizeof version, "0x%X", unsigned(r.mVersion));
    text << "plug-in \"" << r.mPlugInName << "\" version " << version << "\n"
         << "  manufacturer \"" << r.mManufacturerName << "\" " << FourCC(r.mManufacturerCode)
         << "\n  group gestalts";
    for (int32_t i = 0; i < r.mGestaltCount; ++i) text << ' ' << r.mGestalts[i];
    text << "\n";
    for (int32_t t = 0; t < r.mTypeCount; ++t) {
        const KitEffectTypeInfo& type = r.mTypes[t];
        char category[16];
        std::snprintf(category, sizeof category, "0x%X", unsigned(type.mCategory));
        text << "  effect type " << t << ": " << FourCC(type.mTypeId) << " product "
             << FourCC(type.mProductId) << " category " << category << " name \"" << type.mName
             << "\" property " << type.mProperty << "\n    stem formats "
             << type.mInputStemFormat << " in, " << type.mOutputStemFormat << " out; gestalts";
        for (int32_t i = 0; i < type.mGestaltCount; ++i) text << ' ' << type.mGestalts[i];
        text << "\n";
    }
    return text.str();
}

// The instance joins the chain only at the end. Until then the local unique_ptr owns it, so an
// early return destroys it. A failed view or window is not an error: the instance is kept without
// an editor window.
int32_t CBenchSession::InsertInstance(size_t bundle, int32_t effectType) {
    if (bundle >= mBundles.size() || AudioRunning()) {
        return kKitErrGeneral;
    }
    auto inserted = std::make_unique<Inserted>();
    int32_t result = mBundles[bundle]->NewInstance(effectType, &inserted->mInstance);
    if (result != kKitNoError) {
        return result;
    }
    inserted->mBundle = bundle;
    inserted->mEffectType = effectType;
    inserted->mName = mBundles[bundle]->Registration()->mPlugInName;
    CKitInstance& instance = *inserted->mInstance;
    result = instance.InitEffect();
    if (result != kKitNoError) {
        return result;
    }
    // The editor opens on a window of the size the plug-in reports.
    if (instance.CreateView() == kKitNoError) {
        // Zeroed first, and the sizes are at least 1, so an empty or inverted rectangle still
        // gives a valid window size.
        Rect rect{0, 0, 0, 0};
        instance.GetViewRect(&rect);
        const int width = std::max(1, rect.right - rect.left);
        const int height = std::max(1, rect.bottom - rect.top);
        // The instance is not in the list yet, hence the + 1: the first one is titled with 1.
        const std::string title = inserted->mName + " " + std::to_string(mInstances.size() + 1);
        inserted->mWindow = mWindowsOnDisplay ? CHostWindow::create(width, height, title.c_str())
                                              : CHostWindow::createHeadless(width, height);
        if (inserted->mWindow) {
            instance.SetViewPort(inserted->mWindow->getPort());
        }
    }
    mInstances.push_back(std::move(inserted));
    return kKitNoError;
}

// Takes the instance down from the view outwards: the port is detached and the view released
// before the window is deleted, so the editor does not keep a port of a window that is gone. A
// second call finds no instance and returns.
void CBenchSession::Remove(Inserted* inserted) {
    if (!inserted->mInstance) return;
    inserted->mInstance->SetViewPort(nullptr);
    inserted->mInstance->ReleaseView();
    delete inserted->mWindow;
    inserted->mWindow = nullptr;
    inserted->mInstance.reset();
}

bool CBenchSession::StartAudio(int32_t blockSize, bool paced, uint64_t maxBlocks) {
    // AudioRunning stays true after the thread has reached maxBlocks by itself, so StopAudio is
    // needed before another start.
    if (AudioRunning() || blockSize < 1 || blockSize > kMaximumBlockSize) {
        return false;
    }
    mHost.SetBlockSize(blockSize);
    // Both are reset before the thread exists: an old stop request would end it at once, and an
    // old block count would make Run return early.
    mStopAudio.store(false);
    mBlocksRendered.store(0);
    mAudio = std::thread(&CBenchSession::AudioLoop, this, blockSize, paced, maxBlocks);
    return true;
}

void CBenchSession::StopAudio() {
    mStopAudio.store(true);
    // With no thread to join this does nothing, so repeated calls are harmless.
    if (mAudio.joinable()) {
        mAudio.join();
    }
}

void CBenchSession::AudioLoop(int32_t blockSize, bool paced, uint64_t maxBlocks) {
    // Everything the loop needs is allocated before the first block.
    std::vector<float> input(static_cast<size_t>(blockSize));
    std::vector<float> output(static_cast<size_t>(blockSize));
    // Read once at the start, so a rate changed later affects neither the tone nor the pace of
    // this run.
    const double rate = mHost.GetSampleRate() > 0 ? mHost.GetSampleRate() : kDefaultSampleRate;
    const auto blockTime = std::chrono::duration<double>(blockSize / rate);
    // Deadlines are added up from this moment rather than from each wake-up, so oversleeping does
    // not accumulate. At 44100 Hz a block of 512 frames is due every 11.6 ms; after a late block
    // the sleep returns at once until the loop has caught up.
    auto due = std::chrono::steady_clock::now();
    uint64_t frame = 0;
    uint64_t blocks = 0;
    while (!mStopAudio.load(std::memory_order_relaxed) && (maxBlocks == 0 || blocks < maxBlocks)) {
        // frame runs on across blocks, which keeps the tone continuous at their borders.
        for (int32_t i = 0; i < blockSize; ++i, ++frame) {
            input[size_t(i)] = float(0.5 * std::sin(2.0 * kTonePi * 440.0 * double(frame) / rate));
        }
        RenderChain(input.data(), output.data(), blockSize);
        float peak = 0.0f;
        for (float sample : output) peak = std::max(peak, std::fabs(sample));
        mOutputPeak.store(peak, std::memory_order_relaxed);
        // The release pairs with the acquire in BlocksRendered: whoever sees this count also sees
        // the peak stored before it, or a later one.
        mBlocksRendered.store(++blocks, std::memory_order_release);
        if (paced) {
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(blockTime);
            std::this_thread::sleep_until(due);
        }
    }
}

void CBenchSession::RenderChain(const float* input, float* output, int32_t frames) {
    if (mInstances.empty()) {
        // An empty chain passes the input through; memmove also allows input and output to be the
        // same buffer.
        std::memmove(output, input, size_t(frames) * sizeof(float));
        return;
    }
    const float* from = input;
    for (auto& inserted : mInstances) {
        // With two instances the first reads input and writes output, and the second reads and
        // overwrites output. The caller's input is touched only as a source.
        inserted->mInstance->Render(from, output, frames);
        from = output;  // each plug-in renders in place on the one before it
    }
}

void CBenchSession::Idle() {
    for (auto& inserted : mInstances) {
        // An instance without an editor window still gets its idle call.
        if (inserted->mWindow) inserted->mWindow->processEvents();
        inserted->mInstance->Idle();
    }
}

void CBenchSession::Run(uint64_t blocks, int32_t blockSize, bool paced) {
    // A refused start must return here: no thread would raise the block count that the loop below
    // waits for.
    if (!StartAudio(blockSize, paced, blocks)) {
        return;
    }
    while (BlocksRendered() < blocks) {
        Idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    StopAudio();
    // One more round after the join, so the plug-ins get an idle call that follows the last block.
    Idle();
}

int32_t CBenchSession::SaveSession(const std::string& path, std::string* error) {
    std::string bytes(kSessionMagic, sizeof kSessionMagic);
    PutU32(&bytes, kSessionVersion);
    PutU32(&bytes, uint32_t(mInstances.size()));
    for (auto& inserted : mInstances) {
        CKitInstance& instance = *inserted->mInstance;
        const std::string& name = inserted->mName;
        // The length and the appended bytes are cut at the same 65535, so the reader stays in
        // step.
        PutU16(&bytes, uint16_t(std::min<size_t>(name.size(), UINT16_MAX)));
        bytes.append(name, 0, std::min<size_t>(name.size(), UINT16_MAX));
        PutU32(&bytes, uint32_t(inserted->mEffectType));
        std::vector<SavedChunk> chunks;
        // Chunks are collected first because their count precedes them in the file. One that fails
        // ends the save before any file is touched.
        for (OSType id : instance.ChunkIds()) {
            SavedChunk chunk{id, {}};
            const int32_t result = instance.GetChunk(id, &chunk.mRecord);
            if (result != kKitNoError) {
                if (error) *error = name + ": chunk " + FourCC(id) + " gave " + std::to_string(result);
                return kKitErrGeneral;
            }
            chunks.push_back(std::move(chunk));
        }
        PutU32(&bytes, uint32_t(chunks.size()));
        for (const SavedChunk& chunk : chunks) {
            PutU32(&bytes, chunk.mId);
            PutU32(&bytes, uint32_t(chunk.mRecord.size()));
            bytes.append(chunk.mRecord.begin(), chunk.mRecord.end());
        }
    }
    // A whole new file or none: written aside, then renamed over the old one.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), std::streamsize(bytes.size()));
        // Pushes buffered bytes out so that a write error, such as a full disk, shows in the test
        // below. The enclosing block then closes the file before the rename.
        file.flush();
        if (!file) {
            if (error) *error = "cannot write " + temporary;
            std::remove(temporary.c_str());
            return kKitErrGeneral;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error) *error = "cannot replace " + path;
        std::remove(temporary.c_str());
        return kKitErrGeneral;
    }
    return kKitNoError;
}

// Adds the saved instances behind those already in the chain. Parsing and bundle lookup come first
// and leave the chain unchanged on failure; a later insertion error keeps what was inserted before
// it.
int32_t CBenchSession::RestoreSession(const std::string& path, std::string* error) {
    if (AudioRunning()) {
        if (error) *error = "the audio is running";
        return kKitErrGeneral;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = "cannot open " + path;
        return kKitErrGeneral;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::vector<SavedInstance> saved;
    std::string why;
    if (!ParseSession(bytes, &saved, &why)) {
        if (error) *error = path + ": " + why;
        return kKitErrGeneral;
    }
    // Every plug-in must be loaded before anything is inserted.
    std::vector<size_t> bundles;
    for (const SavedInstance& instance : saved) {
        // The size serves as "not found". The search does not stop at a match, so of several
        // bundles with one name the last loaded is used.
        size_t found = mBundles.size();
        for (size_t b = 0; b < mBundles.size(); ++b) {
            if (instance.mName == mBundles[b]->Registration()->mPlugInName) found = b;
        }
        if (found == mBundles.size()) {
            if (error) *error = "no loaded bundle for \"" + instance.mName + "\"";
            return kKitErrGeneral;
        }
        bundles.push_back(found);
    }
    int32_t failures = 0;
    std::string report;
    for (size_t i = 0; i < saved.size(); ++i) {
        const int32_t result = InsertInstance(bundles[i], saved[i].mEffectType);
        if (result != kKitNoError) {
            if (error) *error = saved[i].mName + ": insertion gave " + std::to_string(result);
            return result;
        }
        // InsertInstance appends, so the new instance is the last one.
        CKitInstance& instance = Instance(InstanceCount() - 1);
        for (const SavedChunk& chunk : saved[i].mChunks) {
            const int32_t loaded = instance.SetChunk(chunk.mId, chunk.mRecord);
            // A rejected chunk does not stop the restore: the remaining chunks and instances are
            // still handled, and the failures are reported together at the end.
            if (loaded != kKitNoError) {
                ++failures;
                report += saved[i].mName + ": chunk " + FourCC(chunk.mId) + " gave " +
                          std::to_string(loaded) + "; ";
            }
        }
    }
    if (failures != 0) {
        if (error) *error = report;
        return kKitErrGeneral;
    }
    return kKitNoError;
}
