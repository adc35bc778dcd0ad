#pragma once

#include "CKelvoPluginShell.h"

// Testbed's plug-in object: halves its input unless "Master Bypass" is on, reports a latency
// of 7 samples.
class CTestbedPlugin : public CKelvoPluginShell {
public:
    static constexpr long kLatency = 7;

    CTestbedPlugin() = default;
    ~CTestbedPlugin() override = default;

    int GetLatency(long* samples) override;
    void InitEffect() override;
    void Render(float** inputs, float** outputs, long frames) override;
    int ControlValueChanged(long controlIndex, long value) override;

    CHostTransportWatcher* Watcher() const { return mTransportWatcher; }
    bool LastHostPlaying() const { return mLastHostPlaying; }
};
