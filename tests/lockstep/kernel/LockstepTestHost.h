#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "CLockstepKernel.h"
#include "KelvoMessage.h"
#include "lockstep/kernel/LockstepSyncBlockTools.h"

// A plug-in's host part without the plug-in: the queue the kernel posts to, the kernel, and
// a count of the editor refreshes the kernel asks for (RefreshEditor is defined by the test).
class CLockstepTestHost : public CKelvoAudioPluginHost {
public:
    CLockstepTestHost();
    ~CLockstepTestHost() override;

    CLockstepKernel& Kernel() { return *mKernel; }
    CKelvoMessageQueue& Queue() { return *mMessageQueue; }
    std::vector<KelvoMessage> DrainQueue();
    int RefreshCount() const { return mRefreshCount.load(); }

    std::atomic<int> mRefreshCount{0};
};
