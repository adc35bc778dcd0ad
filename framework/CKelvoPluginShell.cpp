#include "CKelvoPluginShell.h"

#include <cstring>

#include "CKelvoMessageQueue.h"
#include "CKelvoSettings.h"
#include "CustomUIView.h"
#include "KelvoProductParts.h"
#include "KelvoUtilities.h"
#include "os/OSWindow.h"
#include "sdk/CEffectGroup.h"
#include "sdk/CPlugInView.h"
#include "sdk/CPluginControl_OnOff.h"

namespace {
// The host's answer to a 'TREL' record it may not restore.
constexpr int32_t kChunkRefused = kKitErrGeneral;
}  // namespace

CKelvoPluginShell::CKelvoPluginShell() {
    KelvoInstallNewHandler();
    mEditor = nullptr;
    try {
        mMessageQueue = new CKelvoMessageQueue(kKelvoQueueSlots, kKelvoQueueSlotSize);
        mKernel = new CKelvoProductKernel(this, kKelvoMaximumLatency);
        // The editor's constructor fetches the queue, which therefore exists before it.
        mEditor = new CKelvoProductEditor(static_cast<void*>(this));
        mLastHostPlaying = false;
        DefineChunk(kKelvoChunkId, kKelvoChunkName, kKitChunkAttribute);
    } catch (...) {
        // The new-handler has shown its alert; the kit learns of the failure from the throw.
        DestroyParts();
        // The memory check ends once the parts are gone, so that the next shortage alerts again.
        KelvoMemoryRanOut();
        throw;
    }
}

CKelvoPluginShell::~CKelvoPluginShell() {
    // The kit releases the host view before the process; should it still hold one, it goes
    // now, while the editor it closes still exists.
    if (GetView()) {
        ReleaseUserInterface();
    }
    if (IsMidiNodeSetUp()) {
        TearDownMidiNode();
    }
    DestroyParts();
}

void CKelvoPluginShell::DestroyParts() noexcept {
    // The kernel's destructor must not reach the editor; the queue outlives the kernel, whose
    // MIDI receive thread may post until the kernel has deleted its MIDI objects.
    delete mEditor;
    mEditor = nullptr;
    delete mKernel;
    mKernel = nullptr;
    delete mMessageQueue;
    mMessageQueue = nullptr;
    delete mTransportWatcher;
    mTransportWatcher = nullptr;
}

int32_t CKelvoPluginShell::GetChunkSize(OSType chunkId, int32_t* size) {
    if (chunkId != kKelvoChunkId) {
        return CEffectProcessMIDI::GetChunkSize(chunkId, size);
    }
    const CKelvoSettings* settings = mKernel ? mKernel->GetSettings() : nullptr;
    *size = kKitChunkHeaderSize + (settings ? int32_t(settings->ChunkSize()) : 0);
    return kKitNoError;
}

int32_t CKelvoPluginShell::GetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKelvoChunkId) {
        return CEffectProcessMIDI::GetChunk(chunkId, chunk);
    }
    uint32_t length = 0;
    const uint8_t* data = mKernel ? mKernel->BuildChunk(&length) : nullptr;
    if (!data) {
        length = 0;  // memory ran out: a header-only record, already reported once
    }
    chunk->mSize = kKitChunkHeaderSize + int32_t(length);
    if (length > 0) {
        std::memcpy(chunk->Data(), data, length);
    }
    if (mKernel) {
        mKernel->ReleaseChunk();  // no buffer is kept between calls
    }
    return kKitNoError;
}

int32_t CKelvoPluginShell::SetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKelvoChunkId) {
        return CEffectProcessMIDI::SetChunk(chunkId, chunk);
    }
    const int32_t size = chunk->mSize;
    if (size == kKitChunkHeaderSize) {
        return kKitNoError;  // header only: nothing to load
    }
    if (size < kKitChunkHeaderSize || !mKernel) {
        return kChunkRefused;
    }
    const int loaded = mKernel->LoadChunk(chunk->Data(), uint32_t(size - kKitChunkHeaderSize));
    return loaded == 0 ? kKitNoError : kChunkRefused;
}

void CKelvoPluginShell::FitHostViewToEditor() {
    ERect* editorRect = nullptr;
    if (!mEditor || !mEditor->getRect(&editorRect) || !editorRect) {
        return;
    }
    const Rect viewRect{0, 0, int16_t(editorRect->bottom - editorRect->top),
                        int16_t(editorRect->right - editorRect->left)};
    GetView()->SetRect(viewRect);
}

void CKelvoPluginShell::GetViewRect(Rect* rect) {
    if (GetView()) {
        FitHostViewToEditor();
    }
    CEffectProcess::GetViewRect(rect);
}

CPlugInView* CKelvoPluginShell::CreateView() { return new CustomUIView(this); }

void CKelvoPluginShell::SetViewPort(GrafPtr port) {
    CEffectProcess::SetViewPort(port);
    if (!GetView()) {
        return;
    }
    // Closed before every open, so that an editor is never open twice.
    if (mEditor) {
        mEditor->close();
    }
    if (!port) {
        return;
    }
    FitHostViewToEditor();
    if (mEditor) {
        mEditor->open(GetWindowFromPort(port));
    }
}

void CKelvoPluginShell::Idle() {
    if (mEditor) {
        mEditor->idle();
    }
}

CKelvoAudioPluginHost* CKelvoPluginShell::HostPartOf(void* effect) {
    return static_cast<CKelvoAudioPluginHost*>(static_cast<CKelvoPluginShell*>(effect));
}

CKelvoProductPlugin* CKelvoPluginShell::PluginOf(void* effect) {
    return static_cast<CKelvoProductPlugin*>(static_cast<CKelvoPluginShell*>(effect));
}

void CKelvoPluginShell::AddMasterBypassControl() {
    // A second effect initialisation keeps the one control (and its value) it made before.
    long index = FindControl(kKelvoBypassControlId);
    if (index == 0) {
        index = AddControl(new CPluginControl_OnOff(kKelvoBypassControlId,
                                                    kKelvoBypassControlNames, false, true));
    }
    DefineMasterBypassControlIndex(index);
}

void CKelvoPluginShell::RenewTransportWatcher() {
    delete mTransportWatcher;
    mTransportWatcher = nullptr;
    if (SetUpMidiNode() == kKitNoError) {
        mTransportWatcher = new CHostTransportWatcher(GetHostMidiInterface());
    }
}

long CKelvoPluginShell::HostSampleRate() const noexcept {
    CEffectGroup* group = GetProcessGroup();
    const long rate = group ? group->GetSampleRate() : 0;
    return rate < 1 ? kKelvoDefaultSampleRate : rate;
}

long CKelvoPluginShell::HostBlockSize() noexcept {
    CRTASProcessingContext* context = GetProcessingContext();
    const long frames = context ? context->GetBlockSize() : 0;
    return frames < 1 ? kKelvoDefaultBlockSize : frames;
}

bool CKelvoPluginShell::HostTransportPlaying() const noexcept {
    bool playing = false;
    if (!mTransportWatcher || mTransportWatcher->IsPlaying(&playing) != kKitNoError) {
        return false;
    }
    return playing;
}

void CKelvoPluginShell::CopyInputToOutput(float** inputs, float** outputs, long frames) noexcept {
    if (!outputs || !outputs[0] || frames <= 0) {
        return;
    }
    if (HasInputChannel(inputs)) {
        if (inputs[0] != outputs[0]) {
            std::memmove(outputs[0], inputs[0], size_t(frames) * sizeof(float));
        }
    } else {
        std::memset(outputs[0], 0, size_t(frames) * sizeof(float));
    }
}
