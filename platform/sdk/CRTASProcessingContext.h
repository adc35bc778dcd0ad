#pragma once

class CKitHost;

// The host's processing context of an RTAS process: the block size it renders with.
class CRTASProcessingContext {
public:
    explicit CRTASProcessingContext(CKitHost* host) : mHost(host) {}
    // Frames per render call as the host reports them (may be 0). Any thread, lock-free.
    long GetBlockSize() const noexcept;

private:
    CKitHost* mHost;
};
