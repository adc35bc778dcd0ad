// The editor's construction when memory runs out part-way: every allocation it makes in turn
// fails once, and each abandoned construction leaves nothing behind.
//
// The program replaces the global operator new (a sanitizer build, whose runtime owns it,
// leaves this test out): allocations made while a test counts carry a mark, so that the
// count of live ones is exact whatever else the process frees meanwhile.

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "CDeckhandEditor.h"
#include "CDeckhandPlugin.h"
#include "CKelvoPluginShell.h"
#include "gui/CBitmap.h"
#include "sdk/host/CKitInstance.h"
#include "sdk/host/CKitTestHost.h"
#include "support/KelvoTestPaths.h"

namespace {

struct alignas(std::max_align_t) BlockHeader {
    bool counted;
};

thread_local bool tCounting = false;
std::atomic<long> gLiveCounted{0};
// The counted allocation that fails: 1 the next one, 0 none.
std::atomic<long> gFailAt{0};

void* Allocate(std::size_t size) {
    const bool counted = tCounting;
    if (counted && gFailAt.load() > 0 && gFailAt.fetch_sub(1) == 1) throw std::bad_alloc();
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) throw std::bad_alloc();
    header->counted = counted;
    if (counted) gLiveCounted.fetch_add(1);
    return header + 1;
}

void Release(void* memory) noexcept {
    if (memory == nullptr) return;
    BlockHeader* header = static_cast<BlockHeader*>(memory) - 1;
    if (header->counted) gLiveCounted.fetch_sub(1);
    std::free(header);
}

// Counts what the calling thread allocates while it lives.
struct Counting {
    Counting() { tCounting = true; }
    ~Counting() { tCounting = false; }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { Release(memory); }
void operator delete[](void* memory) noexcept { Release(memory); }
void operator delete(void* memory, std::size_t) noexcept { Release(memory); }
void operator delete[](void* memory, std::size_t) noexcept { Release(memory); }

TEST(DeckhandEditorAllocation, AbandonedConstructionReleasesWhatItMade) {
    CBitmap::setResourceFolder((KelvoTest::SourceDir() + "/resources/deckhand").c_str());
    CKitTestHost kit;
    std::unique_ptr<CKitInstance> instance = kit.NewInstance();
    ASSERT_NE(instance, nullptr);
    void* effect = static_cast<CKelvoPluginShell*>(CKitTestHost::ProcessAs<CDeckhandPlugin>(*instance));

    // Without a failure the editor makes its controls, bitmaps and fonts, and frees them all.
    long allocations = 0;
    {
        Counting counting;
        auto* editor = new CDeckhandEditor(effect);
        allocations = gLiveCounted.load();
        delete editor;
    }
    ASSERT_GT(allocations, 29 + 2 + 28) << "at least the bitmaps, fonts and controls";
    ASSERT_EQ(gLiveCounted.load(), 0);

    int failures = 0;
    for (long failing = 1;; ++failing) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        CDeckhandEditor* editor = nullptr;
        bool threw = false;
        {
            Counting counting;
            gFailAt.store(failing);
            try {
                editor = new CDeckhandEditor(effect);
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            gFailAt.store(0);
            if (editor == nullptr) {
                EXPECT_TRUE(threw);
                EXPECT_EQ(gLiveCounted.load(), 0) << "left behind";
                gLiveCounted.store(0);
            }
        }
        if (editor != nullptr) {
            // Past the last allocation: a whole editor.
            Counting counting;
            delete editor;
            EXPECT_EQ(gLiveCounted.load(), 0);
            break;
        }
        ++failures;
        ASSERT_LT(failing, 100000) << "the construction never completed";
    }
    EXPECT_GE(failures, allocations) << "every allocation of the construction failed once";
    CBitmap::setResourceFolder(nullptr);
}
