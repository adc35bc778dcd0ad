// Kernel tests run without a plug-in object: the editor refresh the kernel asks for is only
// counted here.

#include <atomic>

#include "DeckhandKernelTestSupport.h"

namespace {
std::atomic<int> gRefreshCount{0};
}  // namespace

void CKelvoAudioPluginHost::RefreshEditor() { gRefreshCount.fetch_add(1); }

namespace DeckhandTest {
int RefreshCount() { return gRefreshCount.load(); }
}  // namespace DeckhandTest
