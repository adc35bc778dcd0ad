// A session's measurements reach the preferences while the session runs: written by the
// plug-in's idle right after the MIDI receive thread stores them, so that a host that dies
// keeps them, and a write that fails is reported once and loses nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "CDeckhandKernel.h"
#include "CDeckhandPlugin.h"
#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"
#include "os/OSAlert.h"
#include "os/OSPreferences.h"
#include "sdk/host/CKitInstance.h"
#include "sdk/host/CKitTestHost.h"
#include "support/KelvoTestPaths.h"

using namespace DeckhandTest;
using namespace std::chrono_literals;

namespace {

// The unit's reports: the machine model of the current slot (Ampex MM, 3), then a sync-test
// result of 646 samples. The kernel starts at 30 ips, so slot 0 stores entries 11 and 14.
const Bytes kModelReport = Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1E, 0xF7});
const Bytes kSyncResult = Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7});
constexpr int kResult = 646;
constexpr int kModel = 3;
const int kResultEntry = DeckhandSyncSetting(0, 2);
const int kModelEntry = kSettingFirstTypeId;
const char* const kResultKey = "Machine1SyncSamples30";
const char* const kModelKey = "Machine1TypeID";
const char* const kOffsetKey = "CurrentOffsetSamples";

// One plug-in object of a host, initialised; the kernel has no MIDI service, the test feeds
// the unit's reports to its parser as the MIDI receive thread would.
struct HostedDeckhand {
    CKitTestHost kit;
    std::unique_ptr<CKitInstance> instance;
    CDeckhandPlugin* plugin = nullptr;
    CDeckhandKernel* kernel = nullptr;

    HostedDeckhand() {
        instance = kit.NewInstance();
        if (instance == nullptr) return;
        plugin = CKitTestHost::ProcessAs<CDeckhandPlugin>(*instance);
        kernel = plugin->GetKernel();
        instance->InitEffect();
    }
    void MeasureSync() {
        Feed(*kernel, kModelReport);
        Feed(*kernel, kSyncResult);
    }
    void SetOffset(int samples) { plugin->SetOffsetSamples(samples); }
};

// A preference entry as a new host process finds it in the domain file; -99 when it is not
// there.
int OnDisk(const char* key) {
    const std::string path = OSPreferencesDomainPath(std::string(kKelvoMakerPrefix) + ".Deckhand");
    std::ifstream file(path);
    const nlohmann::json domain = nlohmann::json::parse(file, nullptr, false);
    if (!domain.is_object() || !domain.contains(key) || !domain[key].is_number_integer())
        return -99;
    return domain[key].get<int>();
}

// The alerts shown while it lives: main message / explanation.
class AlertRecorder {
public:
    AlertRecorder() {
        mPrevious = OSSetAlertPresenter([this](const OSAlertRequest& request) {
            mShown.push_back(request.message + " / " + request.explanation);
            return kOSAlertItemDefault;
        });
    }
    ~AlertRecorder() { OSSetAlertPresenter(mPrevious); }
    const std::vector<std::string>& Shown() const { return mShown; }

private:
    OSAlertPresenter mPrevious;
    std::vector<std::string> mShown;
};

// Makes every write of the preferences fail: the folder of the domain files gives way to a
// plain file of its name (as root, taking the write permission away would not stop a write).
class PreferencesFolderBlocked {
public:
    PreferencesFolderBlocked()
        : mFolder(KelvoTest::ConfigHome() + "/kelvo-preferences"), mAside(mFolder + ".aside") {
        EXPECT_EQ(rename(mFolder.c_str(), mAside.c_str()), 0);
        int fd = open(mFolder.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        close(fd);
    }
    ~PreferencesFolderBlocked() {
        EXPECT_EQ(unlink(mFolder.c_str()), 0);
        EXPECT_EQ(rename(mAside.c_str(), mFolder.c_str()), 0);
    }

private:
    std::string mFolder;
    std::string mAside;
};

// Every test starts as a first run: no domain on disk, none held in memory.
class DeckhandPreferencesWrite : public testing::Test {
protected:
    void SetUp() override {
        unlink(OSPreferencesDomainPath(std::string(kKelvoMakerPrefix) + ".Deckhand").c_str());
        OSPreferencesDiscardCache();
    }
};

}  // namespace

TEST_F(DeckhandPreferencesWrite, SyncResultSurvivesTheHostBeingKilledASecondLater) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The host: measures, tells the test, then idles as a host does until it is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        HostedDeckhand host;
        if (host.kernel == nullptr) _exit(2);
        host.MeasureSync();
        if (write(ready[1], "m", 1) != 1) _exit(3);
        for (int i = 0; i < 3000; ++i) {
            host.instance->Idle();
            std::this_thread::sleep_for(10ms);
        }
        _exit(4);  // never killed
    }
    close(ready[1]);
    char measured = 0;
    const bool toldUs = read(ready[0], &measured, 1) == 1;
    close(ready[0]);
    if (toldUs) std::this_thread::sleep_for(1s);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(toldUs) << "the host did not get to measure";
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    // A new host process: the new instance has the measurement.
    OSPreferencesDiscardCache();
    HostedDeckhand next;
    ASSERT_NE(next.kernel, nullptr);
    EXPECT_EQ(next.kernel->GetSettings()->GetInt(kResultEntry), kResult);
    EXPECT_EQ(next.kernel->GetSettings()->GetInt(kModelEntry), kModel);
    EXPECT_EQ(next.kernel->SyncSamples(0), kResult);
    EXPECT_EQ(next.kernel->MachineType(0), kModel);
}

TEST_F(DeckhandPreferencesWrite, OffsetIsWrittenAtTheNextIdle) {
    HostedDeckhand host;
    ASSERT_NE(host.kernel, nullptr);
    host.instance->Idle();
    host.SetOffset(-120);
    EXPECT_EQ(OnDisk(kOffsetKey), 0) << "not on the thread that changed it";
    host.instance->Idle();
    EXPECT_EQ(OnDisk(kOffsetKey), -120);
}

TEST_F(DeckhandPreferencesWrite, FailedWriteIsReportedOnceAndNothingIsLost) {
    AlertRecorder alerts;
    auto host = std::make_unique<HostedDeckhand>();
    ASSERT_NE(host->kernel, nullptr);
    host->instance->Idle();
    ASSERT_TRUE(alerts.Shown().empty());

    {
        PreferencesFolderBlocked blocked;
        host->MeasureSync();
        host->instance->Idle();
        ASSERT_EQ(alerts.Shown().size(), 1u) << "reported at the idle that failed to write";
        EXPECT_NE(alerts.Shown()[0].find("Deckhand / The measured delays and the offset could "
                                         "not be saved"),
                  std::string::npos)
            << alerts.Shown()[0];
        host->instance->Idle();
        host->SetOffset(25);
        host->instance->Idle();
        EXPECT_EQ(alerts.Shown().size(), 1u) << "once for the run of failed writes";
    }

    // Writable again: the next change writes everything the failed writes held.
    host->SetOffset(30);
    host->instance->Idle();
    EXPECT_EQ(OnDisk(kResultKey), kResult);
    EXPECT_EQ(OnDisk(kModelKey), kModel);
    EXPECT_EQ(OnDisk(kOffsetKey), 30);
    EXPECT_EQ(alerts.Shown().size(), 1u);

    // A later failure is a new run: reported again, and written when the plug-in closes.
    {
        PreferencesFolderBlocked blocked;
        host->SetOffset(40);
        host->instance->Idle();
        EXPECT_EQ(alerts.Shown().size(), 2u);
    }
    EXPECT_EQ(OnDisk(kOffsetKey), 30);
    host.reset();
    EXPECT_EQ(OnDisk(kOffsetKey), 40);
    EXPECT_EQ(OnDisk(kResultKey), kResult);

    OSPreferencesDiscardCache();
    HostedDeckhand next;
    ASSERT_NE(next.kernel, nullptr);
    EXPECT_EQ(next.kernel->OffsetSamples(), 40);
    EXPECT_EQ(next.kernel->SyncSamples(0), kResult);
    EXPECT_EQ(alerts.Shown().size(), 2u);
}

TEST_F(DeckhandPreferencesWrite, FirstRunThatCannotCreateTheDomainIsReportedAndRetriedAtClose) {
    // The folder cannot stand in here: a domain that could not be read at all is never
    // written over. The platform's seam makes the write itself fail instead.
    AlertRecorder alerts;
    OSPreferencesSetInterruptBeforeRename(true);
    auto host = std::make_unique<HostedDeckhand>();
    ASSERT_NE(host->kernel, nullptr);
    host->instance->Idle();
    OSPreferencesSetInterruptBeforeRename(false);
    EXPECT_EQ(alerts.Shown().size(), 1u) << "the constructor's write failed";
    EXPECT_EQ(OnDisk(kOffsetKey), -99);
    host.reset();
    EXPECT_EQ(OnDisk(kOffsetKey), 0) << "the domain, made when the plug-in closed";
    EXPECT_EQ(OnDisk(kResultKey), 0);
    EXPECT_EQ(alerts.Shown().size(), 1u);
}
