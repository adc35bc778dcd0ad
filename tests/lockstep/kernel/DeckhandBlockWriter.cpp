// A Deckhand kernel in a process of its own, for Lockstep's cross-process test. It opens the
// block under the name given as its first argument, publishes the user offset given as its
// second, says "published" on stdout, waits for a line on stdin, destroys the kernel (which
// zeroes the block) and says "destroyed".
//
//   lockstep_deckhand_writer /private-block-name 1200

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoSharedMemory.h"

// No editor here: nothing to refresh.
void CKelvoAudioPluginHost::RefreshEditor() {}

namespace {

class CWriterHost : public CKelvoAudioPluginHost {
public:
    CWriterHost() { mMessageQueue = new CKelvoMessageQueue(256, 12); }
    ~CWriterHost() override {
        DestroyKernel();
        delete mMessageQueue;
    }
    CDeckhandKernel* CreateKernel() {
        mKernel = new CDeckhandKernel(this, 16832);
        return mKernel;
    }
    void DestroyKernel() {
        delete mKernel;
        mKernel = nullptr;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: %s /block-name user-offset\n", argv[0]);
        return 2;
    }
    CKelvoSharedMemory::SetObjectNameForTesting(argv[1]);
    CWriterHost host;
    CDeckhandKernel* kernel = host.CreateKernel();
    if (kernel->Init(44100, 512) != 0) {
        std::fprintf(stderr, "the Deckhand kernel could not open the block\n");
        return 1;
    }
    kernel->SetOffsetSamples(std::atoi(argv[2]));
    kernel->Publish();
    std::printf("published\n");
    std::fflush(stdout);

    char line[64];
    if (std::fgets(line, sizeof line, stdin) == nullptr) {
        return 1;
    }
    host.DestroyKernel();
    std::printf("destroyed\n");
    std::fflush(stdout);
    return 0;
}
