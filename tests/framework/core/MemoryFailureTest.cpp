// Allocation failure: the new-handler's one alert per abandoned operation, the flag set back
// by the memory check, and the operations that must survive a shortage.
//
// This program replaces the global allocator with one that fails, on demand, every
// allocation of at least a given size, calling the installed new-handler as the standard
// allocator does. The alert's own small allocations still succeed, as they would in a
// shortage caused by one large request.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

#include "CKelvoChunkBuffer.h"
#include "CKelvoMessageLog.h"
#include "CKelvoSettings.h"
#include "KelvoUtilities.h"
#include "ScriptedAlerts.h"

namespace {
std::atomic<size_t> gFailFromSize{std::numeric_limits<size_t>::max()};
std::atomic<int> gFailures{0};

void* Allocate(size_t size) {
    for (;;) {
        if (size < gFailFromSize.load(std::memory_order_relaxed)) {
            if (void* p = std::malloc(size ? size : 1)) return p;
        } else {
            gFailures.fetch_add(1, std::memory_order_relaxed);
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

void* AllocateNoThrow(size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// The aligned forms too, so that no part of a sanitizer's own allocator is linked beside these.
namespace {
void* AllocateAligned(size_t size, std::align_val_t alignment) {
    const size_t align = size_t(alignment) < sizeof(void*) ? sizeof(void*) : size_t(alignment);
    for (;;) {
        if (size < gFailFromSize.load(std::memory_order_relaxed)) {
            void* p = nullptr;
            if (posix_memalign(&p, align, size ? size : 1) == 0) return p;
        } else {
            gFailures.fetch_add(1, std::memory_order_relaxed);
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
}  // namespace
void* operator new(size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateAligned(size, a); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, a);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr size_t kLarge = 4096;
const char* const kMemoryTitle = "Fatal Error";
const char* const kMemoryText = "Not enough memory for this operation";

// Fails every allocation of kLarge bytes or more while it lives.
class CShortage {
public:
    CShortage() { gFailFromSize.store(kLarge); }
    ~CShortage() { gFailFromSize.store(std::numeric_limits<size_t>::max()); }
};

class MemoryFailure : public testing::Test {
protected:
    void SetUp() override {
        KelvoInstallNewHandler();
        gFailures = 0;
    }
    void TearDown() override { std::set_new_handler(nullptr); }

    size_t MemoryAlerts() {
        size_t count = 0;
        for (const ShownAlert& shown : mAlerts.Shown())
            if (shown.message == kMemoryTitle && shown.explanation == kMemoryText) ++count;
        return count;
    }

    CScriptedAlerts mAlerts;
};

TEST_F(MemoryFailure, OneAlertUntilTheCheckThenAgain) {
    CShortage shortage;
    EXPECT_THROW(::operator delete[](::operator new[](kLarge)), std::bad_alloc);
    EXPECT_EQ(gKelvoMemoryOk.load(), 0);
    // A second failure before the check, as while the failed operation cleans up: no alert.
    EXPECT_THROW(::operator delete[](::operator new[](kLarge)), std::bad_alloc);
    EXPECT_EQ(MemoryAlerts(), 1u);
    ASSERT_EQ(mAlerts.Shown().at(0).defaultLabel, "OK");

    EXPECT_TRUE(KelvoMemoryRanOut());
    EXPECT_EQ(gKelvoMemoryOk.load(), 1);
    EXPECT_FALSE(KelvoMemoryRanOut());

    EXPECT_THROW(::operator delete[](::operator new[](kLarge)), std::bad_alloc);
    EXPECT_EQ(MemoryAlerts(), 2u);
    EXPECT_EQ(gFailures.load(), 3);  // each failure was final: the allocator never retried
}

TEST_F(MemoryFailure, ChunkBuildGivesNoBufferAndSizeZero) {
    CKelvoSettings settings("com.harrowvale.test", "Shortage", 1, 1, "y38d10OP");
    settings.DefineInt(0, "A", 5, false);
    settings.DefineString(0, "S", std::string(kLarge, 's'), false);
    CKelvoChunkBuffer chunk;
    uint32_t size = 123;
    {
        CShortage shortage;
        EXPECT_EQ(chunk.Build(settings, &size), nullptr);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(chunk.Data(), nullptr);
        EXPECT_EQ(MemoryAlerts(), 1u);
        EXPECT_EQ(gKelvoMemoryOk.load(), 1);

        // The next build that runs out alerts again.
        size = 123;
        EXPECT_EQ(chunk.Build(settings, &size), nullptr);
        EXPECT_EQ(MemoryAlerts(), 2u);
    }
    const uint8_t* data = chunk.Build(settings, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, settings.ChunkSize());
}

TEST_F(MemoryFailure, BuildReplacingABufferFreesTheOldOneFirst) {
    CKelvoSettings settings("com.harrowvale.test", "Replace", 1, 1, "y38d10OP");
    settings.DefineInt(0, "A", 5, false);
    settings.DefineString(0, "S", std::string(kLarge, 's'), false);
    CKelvoChunkBuffer chunk;
    uint32_t size = 0;
    ASSERT_NE(chunk.Build(settings, &size), nullptr);
    CShortage shortage;
    EXPECT_EQ(chunk.Build(settings, &size), nullptr);
    EXPECT_EQ(chunk.Data(), nullptr);  // the earlier buffer is gone, not kept half-valid
}

TEST_F(MemoryFailure, MessageLogAddQueuesNothing) {
    CKelvoMessageLog log;
    log.SetTitle("Deckhand");
    ASSERT_EQ(log.SetCategories(2, true), 0);
    const std::string first(kLarge, 'e');
    const std::string second(2 * kLarge, 'f');
    {
        CShortage shortage;
        EXPECT_EQ(log.Add(1, first), 1);
        EXPECT_EQ(MemoryAlerts(), 1u);
        EXPECT_EQ(gKelvoMemoryOk.load(), 1);
        EXPECT_EQ(log.Add(0, second), 1);  // the next one that runs out alerts again
        EXPECT_EQ(MemoryAlerts(), 2u);
    }
    mAlerts.Reset();
    EXPECT_EQ(log.ShowPending(), 0);
    EXPECT_EQ(mAlerts.Count(), 0u);
}

TEST_F(MemoryFailure, MessageLogShowPendingDropsWhatItCannotShow) {
    CKelvoMessageLog log;
    log.SetTitle("Deckhand");
    log.SetCategories(2, true);
    log.Add(1, "first");
    log.Add(1, std::string(kLarge, 'l'));
    log.Add(1, "third");
    {
        CShortage shortage;
        EXPECT_EQ(log.ShowPending(), 1);
    }
    const std::vector<ShownAlert> shown = mAlerts.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].explanation, "first");
    EXPECT_EQ(shown[1].message, kMemoryTitle);
    EXPECT_EQ(gKelvoMemoryOk.load(), 1);
    mAlerts.Reset();
    EXPECT_EQ(log.ShowPending(), 0);
    EXPECT_EQ(mAlerts.Count(), 0u);  // "third" was dropped with the abandoned call
}

TEST_F(MemoryFailure, CategoryTableThatCannotBeAllocatedRefusesEveryText) {
    CKelvoMessageLog log;
    {
        CShortage shortage;
        EXPECT_EQ(log.SetCategories(kLarge, true), 1);
    }
    EXPECT_EQ(MemoryAlerts(), 1u);
    EXPECT_EQ(log.Add(0, "text"), 1);
}

TEST_F(MemoryFailure, SettingsConstructionIsAbandoned) {
    CShortage shortage;
    EXPECT_THROW(CKelvoSettings("com.harrowvale.test", "Big", 4000, 0, "y34d10OP"),
                 std::bad_alloc);
    EXPECT_EQ(MemoryAlerts(), 1u);
    EXPECT_EQ(gKelvoMemoryOk.load(), 1);
}

}  // namespace
