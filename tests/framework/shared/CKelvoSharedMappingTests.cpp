// The fault guard on our shared mappings: an object cut short under a mapping of ours does not
// end the process, and a fault anywhere else still does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "CKelvoSharedMapping.h"
#include "SharedBlockTestSupport.h"

namespace {

constexpr size_t kTwoPages = 8192;

// A private object of two pages, filled with 0x5A.
class SharedMappingTest : public testing::Test {
protected:
    void SetUp() override {
        mDescriptor = shm_open(mName.Block().c_str(), O_CREAT | O_RDWR, 0600);
        ASSERT_GE(mDescriptor, 0);
        ASSERT_EQ(0, ftruncate(mDescriptor, kTwoPages));
        void* page = mmap(nullptr, kTwoPages, PROT_READ | PROT_WRITE, MAP_SHARED, mDescriptor, 0);
        ASSERT_NE(MAP_FAILED, page);
        std::memset(page, 0x5A, kTwoPages);
        munmap(page, kTwoPages);
    }
    void TearDown() override {
        if (mDescriptor >= 0) close(mDescriptor);
    }

    KelvoSharedTest::CPrivateBlockName mName;
    int mDescriptor = -1;
};

uint8_t ReadByte(const CKelvoSharedMapping& mapping, size_t at) {
    return static_cast<volatile const uint8_t*>(mapping.Address())[at];
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool kSanitized = false;
#endif

// The process ended by the signal; under a sanitizer, whose own handler reports the fault and
// exits, by an error exit.
class EndedBy {
public:
    explicit EndedBy(int signal) : mSignal(signal) {}
    bool operator()(int status) const {
        if (WIFSIGNALED(status)) return WTERMSIG(status) == mSignal;
        return kSanitized && WIFEXITED(status) && WEXITSTATUS(status) != 0 &&
               WEXITSTATUS(status) != 42;  // 42: the test's own handler
    }

private:
    int mSignal;
};

// Touches a mapping that is not ours after emptying its object: a plain bus error.
void FaultOutsideOurMappings(int descriptor) {
    void* foreign = mmap(nullptr, kTwoPages, PROT_READ, MAP_SHARED, descriptor, 0);
    if (foreign == MAP_FAILED) std::_Exit(3);
    if (ftruncate(descriptor, 0) != 0) std::_Exit(4);
    const uint8_t value = static_cast<volatile const uint8_t*>(foreign)[0];
    std::_Exit(value == 0 ? 5 : 6);  // reached only when the fault was swallowed
}

void ExitWith42(int, siginfo_t*, void*) {
    std::_Exit(42);
}

}  // namespace

TEST_F(SharedMappingTest, AnObjectEmptiedUnderTheMappingReadsAsZerosAndTheMappingIsLost) {
    // Read-only as Lockstep maps, read-write as Deckhand does; the fault comes from the first
    // access after the object is emptied, read or write, on either page.
    struct Case {
        const char* name;
        int protection;
        size_t at;
        bool write;
    };
    const Case cases[] = {
        {"read-only, first page", PROT_READ, 0, false},
        {"read-only, second page", PROT_READ, 4096 + 7, false},
        {"read-write, write first", PROT_READ | PROT_WRITE, 24, true},
        {"read-write, read first", PROT_READ | PROT_WRITE, 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(0, ftruncate(mDescriptor, kTwoPages));
        CKelvoSharedMapping mapping;
        ASSERT_EQ(0, mapping.Map(mDescriptor, kTwoPages, c.protection));
        static_cast<volatile const uint8_t*>(mapping.Address())[0];  // pages in place
        EXPECT_FALSE(mapping.IsLost());

        ASSERT_EQ(0, ftruncate(mDescriptor, 0));  // as another process would
        if (c.write) static_cast<volatile uint8_t*>(mapping.Address())[c.at] = 7;
        EXPECT_EQ(c.write ? 7 : 0, ReadByte(mapping, c.at));
        EXPECT_TRUE(mapping.IsLost());
        for (size_t at : {size_t{0}, size_t{4095}, size_t{4096}, kTwoPages - 1}) {
            if (!(c.write && at == c.at)) {
                EXPECT_EQ(0, ReadByte(mapping, at)) << at;
            }
        }
        // The zero pages keep the mapping's protection: a read-only one stays read-only.
        if (c.protection == PROT_READ) {
            EXPECT_EXIT(static_cast<volatile uint8_t*>(mapping.Address())[0] = 1,
                        EndedBy(SIGSEGV), "");
        }
        mapping.Unmap();
        EXPECT_EQ(nullptr, mapping.Address());
    }
}

TEST_F(SharedMappingTest, OnlyTheMappingThatFaultedIsLost) {
    CKelvoSharedMapping first;
    CKelvoSharedMapping second;
    ASSERT_EQ(0, first.Map(mDescriptor, kTwoPages, PROT_READ));
    ASSERT_EQ(0, second.Map(mDescriptor, kTwoPages, PROT_READ));
    ReadByte(first, 0);
    ReadByte(second, 0);
    ASSERT_EQ(0, ftruncate(mDescriptor, 0));
    EXPECT_EQ(0, ReadByte(first, 0));
    EXPECT_TRUE(first.IsLost());
    EXPECT_FALSE(second.IsLost());  // its turn comes at its own next access
    EXPECT_EQ(0, ReadByte(second, 10));
    EXPECT_TRUE(second.IsLost());

    // Mapping again starts afresh.
    ASSERT_EQ(0, ftruncate(mDescriptor, kTwoPages));
    ASSERT_EQ(0, first.Map(mDescriptor, kTwoPages, PROT_READ));
    EXPECT_FALSE(first.IsLost());
    EXPECT_EQ(0, ReadByte(first, 0));  // the emptied object grew back as zeros
}

TEST_F(SharedMappingTest, AFaultOutsideOurMappingsStillEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CKelvoSharedMapping ours;
    ASSERT_EQ(0, ours.Map(mDescriptor, kTwoPages, PROT_READ));  // the guard is in place
    EXPECT_EXIT(
        {
            CKelvoSharedMapping inChild;  // a death test may run in a fresh process
            if (inChild.Map(mDescriptor, kTwoPages, PROT_READ) != 0) std::_Exit(2);
            FaultOutsideOurMappings(mDescriptor);
        },
        EndedBy(SIGBUS), "");
}

TEST_F(SharedMappingTest, AFaultOutsideOurMappingsGoesToTheHandlerThatWasThereBefore) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no guard in it yet
    EXPECT_EXIT(
        {
            // In a fresh process: this handler is in place before the guard installs its own.
            struct sigaction before {};
            before.sa_sigaction = ExitWith42;
            before.sa_flags = SA_SIGINFO;
            sigemptyset(&before.sa_mask);
            sigaction(SIGBUS, &before, nullptr);
            CKelvoSharedMapping ours;
            if (ours.Map(mDescriptor, kTwoPages, PROT_READ) != 0) std::_Exit(2);
            FaultOutsideOurMappings(mDescriptor);
        },
        testing::ExitedWithCode(42), "");
}
