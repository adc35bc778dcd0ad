#pragma once

#include <cstdint>

#include "CKelvoAudioPluginHost.h"
#include "sdk/CEffectProcessMIDI.h"
#include "sdk/CEffectProcessRTAS.h"
#include "sdk/CHostTransportWatcher.h"

// The plug-in's own state chunk.
constexpr OSType kKelvoChunkId = FourCharCode("TREL");
constexpr const char kKelvoChunkName[] = "Plugin Data";
// The product's kernels never delay by more than this (samples).
constexpr int kKelvoMaximumLatency = 16832;
// The kernel-to-editor queue: slots and bytes per slot.
constexpr int kKelvoQueueSlots = 256;
constexpr int kKelvoQueueSlotSize = 12;
// What the host's missing values become.
constexpr long kKelvoDefaultSampleRate = 44100;
constexpr long kKelvoDefaultBlockSize = 512;
// The "Master Bypass" control.
constexpr OSType kKelvoBypassControlId = FourCharCode("bypa");
constexpr const char kKelvoBypassControlNames[] = "Master Bypass\nMastrByp\nMByp\nByp";

// What every plug-in object of the framework has in common: the kit bases, the framework's
// host part (editor, kernel, queue), the watcher of the host transport, and the generic
// overrides that hand the host's view, idle and state-chunk calls to the editor and the
// kernel. Compiled once per plug-in (against its KelvoProductParts.h); the product class
// (CKelvoProductPlugin) derives from it and overrides GetLatency, InitEffect, Render and
// ControlValueChanged.
//
// The editor is constructed with the plug-in object as its effect pointer (void*). While the
// editor's constructor runs, the product part is not built yet: reach the plug-in through
// HostPartOf(effect) there; PluginOf(effect) is for later (idle, input).
class CKelvoPluginShell : public CEffectProcessMIDI,
                          public CEffectProcessRTAS,
                          public CKelvoAudioPluginHost {
public:
    // Builds the queue, the kernel and the editor and registers 'TREL'. An allocation failure
    // is reported once (the new-handler's alert); the parts built so far are destroyed and
    // the failure passes on to the kit.
    CKelvoPluginShell();
    // Tears the MIDI node down when it is set up, then deletes the editor, the kernel, the
    // queue and the watcher, in that order.
    ~CKelvoPluginShell() override;

    // User-interface thread. 'TREL' here (56-byte header + the kernel's settings chunk), any
    // other ID to the kit's defaults.
    int32_t GetChunkSize(OSType chunkId, int32_t* size) override;
    int32_t GetChunk(OSType chunkId, KitChunk* chunk) override;
    int32_t SetChunk(OSType chunkId, KitChunk* chunk) override;  // -7401: 'TREL' refused

    // User-interface thread.
    void GetViewRect(Rect* rect) override;   // the editor's size at origin 0, 0
    CPlugInView* CreateView() override;      // a CustomUIView; the kit owns it
    void SetViewPort(GrafPtr port) override; // closes the editor, reopens it on the port's window
    void Idle() override;                    // the editor's idle, window open or not

    // The plug-in object behind an editor's effect pointer.
    static CKelvoAudioPluginHost* HostPartOf(void* effect);
    static CKelvoProductPlugin* PluginOf(void* effect);

protected:
    // Helpers the product overrides share.

    // Creates "Master Bypass" (on/off, 'bypa', default off, automatable) and declares it the
    // master bypass control; when it exists already, only declares it. User-interface thread
    // (effect initialisation).
    void AddMasterBypassControl();
    // Deletes the watcher, sets up the MIDI node and, when that succeeds, creates a new
    // watcher. User-interface thread (effect initialisation).
    void RenewTransportWatcher();
    // The host's sample rate (below 1: 44100) and block size (no context or 0: 512). Any
    // thread, lock-free.
    long HostSampleRate() const noexcept;
    long HostBlockSize() noexcept;
    // The watcher's answer; false without a watcher or when the query is refused. Audio thread.
    bool HostTransportPlaying() const noexcept;
    // Output := input, or silence when the host connects no input. Audio thread.
    static void CopyInputToOutput(float** inputs, float** outputs, long frames) noexcept;

    CHostTransportWatcher* mTransportWatcher = nullptr;  // null until effect initialisation
    bool mFirstBlockRendered = false;                     // audio thread
    bool mLastHostPlaying = false;                        // audio thread

private:
    void FitHostViewToEditor();
    void DestroyParts() noexcept;
};
