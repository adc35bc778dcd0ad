// The render path through the kit's dispatch and the shell's helpers (host rate and block
// size, the transport watcher, the copy) allocates nothing on the audio thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "KelvoProductParts.h"
#include "sdk/host/CKitTestHost.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SHELL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SHELL_TEST_SANITIZED 1
#endif
#endif

namespace {
thread_local bool tGuarded = false;
std::atomic<int> gGuardedAllocations{0};

void Count() {
    if (tGuarded) gGuardedAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

#ifdef SHELL_TEST_SANITIZED
// The sanitizer runtimes own operator new: count through their allocator's hook instead.
#include <sanitizer/allocator_interface.h>
namespace {
void MallocHook(const volatile void*, size_t) { Count(); }
void FreeHook(const volatile void*) {}
const int kHooksInstalled = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}  // namespace
#else
namespace {
void* Allocate(std::size_t size) {
    Count();
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
}  // namespace
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count();
    return std::malloc(size ? size : 1);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#endif

namespace {

TEST(ShellRenderAllocationTest, AudioThreadRendersWithoutAllocating) {
    CKitTestHost host;
    std::unique_ptr<CKitInstance> instance = host.NewInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->InitEffect(), 0);
    ASSERT_NE(CKitTestHost::ProcessAs<CTestbedPlugin>(*instance)->Watcher(), nullptr);
    std::vector<float> in(512, 0.25f);
    std::vector<float> out(512);

    int allocations = -1;
    std::thread audio([&] {
        tGuarded = true;
        const int before = gGuardedAllocations.load();
        for (int block = 0; block < 64; ++block) {
            host.Host().SetTransportPlaying(block % 2 == 0);
            instance->SetMasterBypass(block % 3 == 0);  // the host automating from this thread
            instance->Render(block % 5 == 0 ? nullptr : in.data(), out.data(), 512);
        }
        allocations = gGuardedAllocations.load() - before;
        tGuarded = false;
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
}

}  // namespace
