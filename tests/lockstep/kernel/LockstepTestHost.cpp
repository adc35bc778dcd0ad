/*
 * Creates the queue before the kernel and deletes it after, so the queue exists for the kernel's
 * whole life.
 */
#include "lockstep/kernel/LockstepTestHost.h"

CLockstepTestHost::CLockstepTestHost() {
    mMessageQueue = new CKelvoMessageQueue(256, 12);
    mKernel = new CLockstepKernel(this, 16832);
}

CLockstepTestHost::~CLockstepTestHost() {
    delete mKernel;
    delete mMessageQueue;
}

std::vector<KelvoMessage> CLockstepTestHost::DrainQueue() {
    std::vector<KelvoMessage> messages;
    while (!mMessageQueue->IsEmpty()) {
        // Copies the message before Pop takes it off the queue.
        messages.push_back(*mMessageQueue->Front());
        mMessageQueue->Pop();
    }
    return messages;
}

// The kernel's way to the editor; here it only counts. Any thread.
void CKelvoAudioPluginHost::RefreshEditor() {
    // A host of another type ignores the request.
    if (auto* host = dynamic_cast<CLockstepTestHost*>(this)) {
        host->mRefreshCount.fetch_add(1);
    }
}
