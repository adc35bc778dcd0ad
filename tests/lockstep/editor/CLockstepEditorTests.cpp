// Lockstep's editor driven through a real plug-in object: the kernel reads a private shared
// block that the test writes as Deckhand would, and the editor draws into a headless host
// window whose pixels the lamp tests read back.

#include <gtest/gtest.h>

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CKelvoMessageQueue.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoSharedMemory.h"
#include "CKelvoSplashScreen.h"
#include "CKelvoSyncBlockChannel.h"
#include "CKelvoTextBox.h"
#include "CLockstepEditor.h"
#include "CLockstepKernel.h"
#include "CLockstepPlugin.h"
#include "KelvoMessage.h"
#include "support/KelvoTestPaths.h"
#include "SharedSyncBlock.h"
#include "gui/CBitmap.h"
#include "gui/CFrame.h"
#include "gui/CHostWindow.h"
#include "sdk/host/CKitInstance.h"
#include "sdk/host/CKitTestHost.h"

namespace {

// Each test plays Deckhand by writing a whole record into the shared block, then makes the host's
// view calls and looks at the result. An idle polls the block, and what changed travels as
// messages through the plug-in's queue to the controls while the window is open. Opening the
// window refreshes the controls from the plug-in's present state instead, so several tests check a
// value after an idle and again after a reopening. Texts and colours are read from the controls
// themselves, the lamp from the pixels of the window.
constexpr CColor kCream{228, 228, 201, 255};
constexpr CColor kGreen{109, 214, 3, 255};
constexpr CColor kRed{237, 31, 36, 255};
constexpr CColor kAmber{207, 198, 58, 255};

// The lamp covers 51 by 50 pixels. Its strip holds the four frames one below the other, 50 rows
// each, so frame 2 starts at row 100.
constexpr CRect kLampRect(180, 14, 231, 64);
constexpr int kLampImageHeight = 50;
constexpr int kLampFrames = 4;

// A colour outside the palette comes back as its components, so that a failed comparison says what
// was there.
std::string ColourName(const CColor& c) {
    if (c == kCream) return "cream";
    if (c == kGreen) return "green";
    if (c == kRed) return "red";
    if (c == kAmber) return "amber";
    return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + "," + std::to_string(c.alpha) + ")";
}

// One pixel of an image surface, as the toolkit's opaque colour.
CColor SurfacePixel(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    // The stride counts bytes, so it is applied before the cast to 32-bit pixels.
    const unsigned char* row = cairo_image_surface_get_data(surface) +
                               y * cairo_image_surface_get_stride(surface);
    const uint32_t argb = reinterpret_cast<const uint32_t*>(row)[x];
    // Each cast keeps the lowest byte of the shifted value: 0xFF6DD603 gives 109, 214, 3, which is
    // kGreen. Alpha is set to 255 whatever the surface holds.
    return CColor{static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                  static_cast<unsigned char>(argb), 255};
}

// Holds both ends of the shared block: the writer that acts as Deckhand and a plug-in instance
// that reads it. The window is created in SetUp() but the editor stays closed until a test calls
// Open().
class LockstepEditorTest : public ::testing::Test {
protected:
    // The bitmap folder is one setting for the whole process, so it is set once before the first
    // editor loads its pictures and cleared after the last test.
    static void SetUpTestSuite() {
        CBitmap::setResourceFolder((KelvoTest::SourceDir() + "/resources/lockstep").c_str());
    }
    static void TearDownTestSuite() { CBitmap::setResourceFolder(nullptr); }

    void SetUp() override {
        // A private block, so that no running session and no other test is touched.
        mBlockName = "/KelvoLockstepEditorTest." + std::to_string(getpid());
        // The name has to be in place before the writer or the plug-in opens the block, or the two
        // would not meet in the private one.
        CKelvoSharedMemory::SetObjectNameForTesting(mBlockName);
        ASSERT_EQ(0, mWriterBlock.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, mWriterBlock.Map());
        ASSERT_EQ(0, mWriter.Attach(mWriterBlock));
        mWriter.WriteWholeRecord(SharedSyncBlock{});  // marker, zero delays and offset

        ASSERT_EQ(0, mKit.OpenResult());
        mInstance = mKit.NewInstance();
        ASSERT_NE(nullptr, mInstance);
        // The plug-in, and the kernel and editor got from it, are borrowed from the instance and
        // must not be deleted here.
        mPlugin = CKitTestHost::ProcessAs<CLockstepPlugin>(*mInstance);
        ASSERT_NE(nullptr, mPlugin);
        mKernel = mPlugin->GetKernel();
        mEditor = mPlugin->GetEditor();
        ASSERT_NE(nullptr, mKernel);
        ASSERT_NE(nullptr, mEditor);
        mInstance->InitEffect();
        mInstance->CreateView();

        // The window takes its size from the editor; right and bottom lie one past the last pixel,
        // so the differences are width and height.
        ERect* rect = nullptr;
        ASSERT_TRUE(mEditor->getRect(&rect));
        mWindow = CHostWindow::createHeadless(rect->right - rect->left, rect->bottom - rect->top);
        ASSERT_NE(nullptr, mWindow);
    }

    // The order matters: the editor is taken off its window while the window still exists, the
    // view goes before the instance, and the writer is closed before the block it is attached to.
    void TearDown() override {
        // TearDown() also runs when an assertion in SetUp() failed, and then there may be no
        // instance yet.
        if (mInstance) {
            mInstance->SetViewPort(nullptr);
            mInstance->ReleaseView();
            mInstance.reset();
        }
        delete mWindow;
        mWriter.Close();
        mWriterBlock.Close();
        // Shared memory objects outlive the process until they are unlinked, so both names are
        // removed, or each run would leave its own pair behind.
        shm_unlink(mBlockName.c_str());
        shm_unlink((mBlockName + ".seq").c_str());
    }

    // The host's view calls: a port opens the editor on its window, none closes it.
    void Open() {
        // A failed assertion below leaves this helper, not the test that called it.
        mInstance->SetViewPort(mWindow->getPort());
        ASSERT_NE(nullptr, mEditor->getFrame());
    }
    void Close() { mInstance->SetViewPort(nullptr); }
    void Idle() { mInstance->Idle(); }

    // Deckhand's publication for machine slot 0.
    void Publish(int32_t delay, int32_t userOffset, uint8_t model = 0, uint8_t mode = 0) {
        // Starts from a fresh record, so whatever an earlier call published is replaced as a whole
        // and the other slots go back to their defaults.
        SharedSyncBlock block;
        block.filled = true;
        block.userOffset = userOffset;
        block.slotDelay[0] = delay;
        block.slotModel[0] = model;
        block.latencyMode = mode;
        block.currentSlot = 0;
        mWriter.WriteWholeRecord(block);
    }

    // The cast is unchecked, so the tag must be that of one of the three text boxes. It also works
    // while the window is closed, because the controls outlive the frame.
    CKelvoTextBox* Text(long tag) const {
        return static_cast<CKelvoTextBox*>(mEditor->getControl(tag));
    }
    std::string TextOf(long tag) const { return Text(tag)->getText(); }
    std::string ColourOf(long tag) const { return ColourName(Text(tag)->getFontColor()); }

    // The frame of the lamp strip that the window shows at the lamp, found by comparing the
    // window's pixels with each frame of bitmap 129; -1 when it shows none of them.
    int ShownLampFrame() const {
        CBitmap strip("bmp00129.png");
        // A strip that did not load gets its own result, to tell a missing picture from a lamp
        // that shows something unexpected.
        if (!strip.isLoaded()) return -2;
        // All frames are compared even after a match, because a second match would make the answer
        // ambiguous.
        int found = -1;
        for (int frame = 0; frame < kLampFrames; ++frame) {
            // For frame 2, the sample at x 6, y 6 compares column 6, row 106 of the strip with
            // column 186, row 20 of the window. Every third pixel is enough to tell the frames
            // apart, which the check for two matches confirms.
            bool same = true;
            // The middle of the lamp: opaque in every frame, away from the rounded corners.
            for (int y = 6; y < kLampImageHeight - 6 && same; y += 3)
                for (int x = 6; x < kLampRect.width() - 6 && same; x += 3)
                    same = mWindow->getPixel(kLampRect.left + x, kLampRect.top + y) ==
                           SurfacePixel(strip.getSurface(), x, frame * kLampImageHeight + y);
            if (same) {
                if (found != -1) return -3;  // two frames alike: the strip cannot tell
                found = frame;
            }
        }
        return found;
    }

    std::string mBlockName;
    CKelvoSharedMemory mWriterBlock;
    CKelvoSyncBlockChannel mWriter;
    CKitTestHost mKit;
    std::unique_ptr<CKitInstance> mInstance;
    // These three point into mInstance and dangle once TearDown() resets it.
    CLockstepPlugin* mPlugin = nullptr;
    CLockstepKernel* mKernel = nullptr;
    CLockstepEditor* mEditor = nullptr;
    // Owned by the fixture and deleted after the instance.
    CHostWindow* mWindow = nullptr;
};

TEST_F(LockstepEditorTest, WindowIsTheBackgroundAndEveryClickReachesTheClickArea) {
    CBitmap background("bmp00128.png");
    ASSERT_TRUE(background.isLoaded());
    ERect* rect = nullptr;
    ASSERT_TRUE(mEditor->getRect(&rect));
    EXPECT_EQ(0, rect->top);
    EXPECT_EQ(0, rect->left);
    EXPECT_EQ(background.getHeight(), rect->bottom);
    EXPECT_EQ(background.getWidth(), rect->right);

    Open();
    CFrame* frame = mEditor->getFrame();
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(CRect(0, 0, background.getWidth(), background.getHeight()), frame->getViewSize());
    ASSERT_EQ(5, frame->getNbViews());
    // Views are counted from 0, so 4 is the last of the five and the topmost.
    EXPECT_EQ(mEditor->getControl(CLockstepEditor::kTagClickArea), frame->getView(4))
        << "the click area lies over everything";

    // The background shows through the invisible click area and around the texts, which draw
    // the part of it that lies under them.
    Idle();
    for (const CPoint& where : {CPoint(100, 5), CPoint(490, 30), CPoint(10, 60)})
        EXPECT_EQ(SurfacePixel(background.getSurface(), int(where.x), int(where.y)),
                  mWindow->getPixel(int(where.x), int(where.y)))
            << where.x << "," << where.y;

    // Width and height lie one past the picture, so the far corners are at w - 1 and h - 1.
    const long w = background.getWidth(), h = background.getHeight();
    const CPoint points[] = {
        {0, 0},     {w - 1, h - 1}, {w - 1, 0}, {0, h - 1},  // corners
        {300, 35},                                           // model name
        {400, 35},                                           // sync state
        {470, 50},                                           // sync offset
        {205, 40},                                           // mode lamp
        {w / 2, h / 2},
    };
    // Bypass changes with each click that arrives, so a lost or doubled click shows at once as the
    // wrong state. The first point switches it on, the second off.
    bool bypass = false;
    for (const CPoint& where : points) {
        SCOPED_TRACE(testing::Message() << where.x << "," << where.y);
        mWindow->click(where, kLButton);
        bypass = !bypass;
        EXPECT_EQ(bypass, mPlugin->GetBypassMode());
    }
}

TEST_F(LockstepEditorTest, LeftClickSwitchesBypassAndTheLampFollowsAtTheNextIdle) {
    // Programmer mode gives frame 2, which is neither the first frame nor the bypass frame 3, so
    // the return to 2 at the end proves that the mode was looked up again.
    Publish(0, 0, 0, kLatencyModeProgrammer);
    Open();
    Idle();
    ASSERT_EQ(2, ShownLampFrame());

    mWindow->click(CPoint(20, 20), kLButton);
    EXPECT_TRUE(mPlugin->GetBypassMode());
    EXPECT_EQ(2, ShownLampFrame()) << "no refresh until the idle";
    Idle();
    EXPECT_EQ(3, ShownLampFrame());

    mWindow->click(CPoint(20, 20), kLButton);
    EXPECT_FALSE(mPlugin->GetBypassMode());
    Idle();
    EXPECT_EQ(2, ShownLampFrame()) << "back to the frame of the mode";
}

TEST_F(LockstepEditorTest, RightClickChangesNothing) {
    Open();
    Idle();
    // The casts give both entries one type, which the braced list needs.
    for (long buttons : {long(kRButton), long(kRButton | kControl)}) {
        mWindow->click(CPoint(205, 40), buttons);
        Idle();
        EXPECT_FALSE(mPlugin->GetBypassMode());
        EXPECT_EQ(0.f, mEditor->getControl(CLockstepEditor::kTagClickArea)->getValue());
        EXPECT_EQ(0, ShownLampFrame());
    }
}

TEST_F(LockstepEditorTest, ModelNameAndColour) {
    struct Case {
        uint8_t model;
        const char* text;
        const char* colour;
    };
    const Case cases[] = {
        {3, "Ampex MM", "cream"},
        {7, "Other", "green"},
        {12, "ERR", "cream"},
        {0, "Not Synchronized", "amber"},
    };
    // Model 0 comes last in the table because the block starts with it: after 12 it is a change
    // that the poll has to report.
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.model));
        Publish(1000, 0, c.model);
        Idle();  // the idle poll posts the new model
        EXPECT_EQ(c.text, TextOf(CLockstepEditor::kTagModelName));
        EXPECT_EQ(c.colour, ColourOf(CLockstepEditor::kTagModelName));

        // The refresh at opening shows the same.
        Close();
        // The placeholder makes sure that the text found after reopening was written by the
        // refresh and is not left over from the idle.
        Text(CLockstepEditor::kTagModelName)->setText("-");
        Open();
        EXPECT_EQ(c.text, TextOf(CLockstepEditor::kTagModelName));
        EXPECT_EQ(c.colour, ColourOf(CLockstepEditor::kTagModelName));
    }
}

TEST_F(LockstepEditorTest, ValueTextOnlyForTheMachineType) {
    // The size counts the terminating zero: "Not Synchronized" has 16 characters and needs 17
    // bytes.
    char text[CLockstepEditor::kValueTextSize];
    mEditor->getValueText(0, 10, text);
    EXPECT_STREQ("Quentra Machine", text);
    mEditor->getValueText(0, 0, text);
    EXPECT_STREQ("Not Synchronized", text) << "the longest name fills the 17 bytes";
    // The first two pairs lie just outside the machine types 0 to 10. The other two name a
    // parameter that does not exist, with values that would be valid for parameter 0.
    for (auto [parameter, value] : {std::pair<long, long>{0, 11}, {0, -1}, {1, 3}, {-1, 0}}) {
        mEditor->getValueText(parameter, value, text);
        EXPECT_STREQ("ERR", text) << parameter << "/" << value;
    }
}

TEST_F(LockstepEditorTest, SyncStateAndOffset) {
    struct Case {
        int32_t delay;
        int32_t userOffset;
        const char* state;
        const char* colour;
        const char* offset;
    };
    // A negative offset leaves the delay line idle, but any offset other than 0 reads as synced.
    const Case cases[] = {
        {1200, 0, "SYNC", "green", "1200"},
        {0, 0, "NOT SYNCED", "red", "0"},
        {0, -40, "SYNC", "green", "-40"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        // The number shown is the delay plus the user's offset, so 0 and -40 give -40. The case
        // with 0 follows 1200 so that the idle has a change to carry.
        Publish(c.delay, c.userOffset);
        Idle();
        EXPECT_EQ(c.state, TextOf(CLockstepEditor::kTagSyncState));
        EXPECT_EQ(c.colour, ColourOf(CLockstepEditor::kTagSyncState));
        EXPECT_EQ(c.offset, TextOf(CLockstepEditor::kTagSyncOffset));

        Close();
        // Both texts are spoiled while closed, so the second round of checks tests the refresh
        // alone.
        Text(CLockstepEditor::kTagSyncState)->setText("-");
        Text(CLockstepEditor::kTagSyncOffset)->setText("-");
        Open();
        EXPECT_EQ(c.state, TextOf(CLockstepEditor::kTagSyncState));
        EXPECT_EQ(c.colour, ColourOf(CLockstepEditor::kTagSyncState));
        EXPECT_EQ(c.offset, TextOf(CLockstepEditor::kTagSyncOffset));
    }
}

TEST_F(LockstepEditorTest, SyncStateMessageOtherThanOneIsNotSynced) {
    Publish(1200, 0);
    Open();
    Idle();
    ASSERT_EQ("SYNC", TextOf(CLockstepEditor::kTagSyncState));

    const KelvoMessage message{kMsgSyncState, 2, 0};
    // The record still holds 1200, so the coming idle has no change of its own to post and this
    // message decides the state. Push() returns 1 when it took the message.
    ASSERT_EQ(1, mPlugin->GetMessageQueue()->Push(&message, kKelvoMessageShortSize));
    Idle();
    EXPECT_EQ("NOT SYNCED", TextOf(CLockstepEditor::kTagSyncState));
    EXPECT_EQ("red", ColourOf(CLockstepEditor::kTagSyncState));
    // The idle has emptied the queue, so the odd value is used up and not seen again.
    EXPECT_TRUE(mPlugin->GetMessageQueue()->IsEmpty());
}

TEST_F(LockstepEditorTest, LampFrameByIndicatorState) {
    struct Case {
        uint8_t mode;
        bool bypass;
        int state;
        int frame;
    };
    const Case cases[] = {
        {kLatencyModeTape, false, 0, 0},
        {kLatencyModeDirect, false, 1, 1},
        {kLatencyModeProgrammer, false, 2, 2},
        {kLatencyModeTape, true, 3, 3},
        {5, false, 5, 3},  // an unknown mode from the block: the lamp stops at its last frame
        {kLatencyModeTape, false, 0, 0},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << c.bypass);
        Publish(1000, 0, 3, c.mode);
        // Bypass is set on the plug-in here and not by a click, so the idle has to bring it to
        // both the lamp and the click area.
        mPlugin->SetBypassMode(c.bypass);
        Idle();
        // State and frame are checked apart because the lamp has frames 0 to 3: states 3 and 5
        // look the same in the window. Bypass wins over the mode, so tape with bypass gives 3.
        EXPECT_EQ(c.state, mEditor->getLastIndicatorState());
        EXPECT_EQ(c.frame, ShownLampFrame());
        // The click area has to follow, since the next click toggles from the value it holds.
        EXPECT_EQ(c.bypass ? 1.f : 0.f,
                  mEditor->getControl(CLockstepEditor::kTagClickArea)->getValue());
    }
}

TEST_F(LockstepEditorTest, ClosedWindowChangesNoTextAndTheNextOpenShowsTheState) {
    Publish(1200, 0, 7);
    Open();
    Idle();
    ASSERT_EQ("1200", TextOf(CLockstepEditor::kTagSyncOffset));
    Close();

    Publish(500, 0, 3);
    // Several idles in a row, so that posts piling up while nobody shows them would be noticed.
    for (int i = 0; i < 3; ++i) Idle();
    EXPECT_EQ(500, mPlugin->GetSyncOffset()) << "the idle still polls while closed";
    EXPECT_TRUE(mPlugin->GetMessageQueue()->IsEmpty()) << "the posts are thrown away";
    EXPECT_EQ("1200", TextOf(CLockstepEditor::kTagSyncOffset));
    EXPECT_EQ("Other", TextOf(CLockstepEditor::kTagModelName));

    Publish(0, 0, 3);
    Idle();
    // The plug-in is out of sync by now, but the text still says what it said when the window
    // closed.
    EXPECT_EQ("SYNC", TextOf(CLockstepEditor::kTagSyncState));

    // The posts of the closed time are gone, so these texts can come only from the refresh at
    // opening.
    Open();
    EXPECT_EQ("0", TextOf(CLockstepEditor::kTagSyncOffset));
    EXPECT_EQ("NOT SYNCED", TextOf(CLockstepEditor::kTagSyncState));
    EXPECT_EQ("Ampex MM", TextOf(CLockstepEditor::kTagModelName));
    EXPECT_EQ("cream", ColourOf(CLockstepEditor::kTagModelName));
}

TEST_F(LockstepEditorTest, ChunkWithBypassLoadedWhileClosed) {
    // The 32-byte chunk: DirectMode 0, BypassMode 1.
    const uint8_t chunk[32] = {'y', '3', '8', 'd', '1', '0', 'O', 'P',  //
                               2,   0,                                  // integer count
                               0,   0,   0,   0,   0,   0,              // entry 0 = 0
                               1,   0,   1,   0,   0,   0,              // entry 1 = 1
                               0,   0,                                  // string count
                               'y', '3', '8', 'd', '1', '0', 'O', 'P'};
    Open();
    Idle();
    Close();
    // Each entry takes six bytes, a two-byte index and a four-byte value with the low byte first:
    // 1 0 1 0 0 0 sets entry 1 to 1. With 8 + 2 + 12 + 2 + 8 bytes the chunk comes to 32.
    ASSERT_EQ(0, mKernel->LoadChunk(chunk, sizeof chunk));
    ASSERT_TRUE(mPlugin->GetBypassMode());

    Open();
    Idle();
    EXPECT_EQ(3, ShownLampFrame());
    // Had the click area kept its old value 0, this click would turn it to 1 and leave bypass on.
    mWindow->click(CPoint(100, 30), kLButton);
    EXPECT_FALSE(mPlugin->GetBypassMode()) << "the first click switches bypass off";
    Idle();
    EXPECT_EQ(0, ShownLampFrame());
}

TEST_F(LockstepEditorTest, RefreshAskedForByTheFirstRenderRunsAtTheNextIdle) {
    Open();
    Idle();
    ASSERT_EQ("0", TextOf(CLockstepEditor::kTagSyncOffset));

    // The first block resynchronises on the audio thread: its poll takes the new offset
    // without posting, so only the refresh it asks for can bring it to the window.
    Publish(1200, 0, 3);
    // Rendering runs on a thread of its own because the editor treats a refresh asked for off the
    // main thread differently: it is noted and left to the idle.
    std::thread audio([this] {
        std::vector<float> in(512, 0.f), out(512, 0.f);
        mInstance->Render(in.data(), out.data(), 512);
    });
    // The join comes before any check, so the plug-in's state is read after the block has been
    // rendered completely.
    audio.join();
    ASSERT_EQ(1200, mPlugin->GetSyncOffset());
    EXPECT_EQ("0", TextOf(CLockstepEditor::kTagSyncOffset)) << "no control changes off the main thread";
    EXPECT_EQ("NOT SYNCED", TextOf(CLockstepEditor::kTagSyncState));

    Idle();
    EXPECT_EQ("1200", TextOf(CLockstepEditor::kTagSyncOffset));
    EXPECT_EQ("SYNC", TextOf(CLockstepEditor::kTagSyncState));
    EXPECT_EQ("Ampex MM", TextOf(CLockstepEditor::kTagModelName));

    // Carried out once: a text that only a refresh puts right stays as it is.
    Text(CLockstepEditor::kTagSyncOffset)->setText("stale");
    // With no new record and no request pending, this idle has nothing to write.
    Idle();
    EXPECT_EQ("stale", TextOf(CLockstepEditor::kTagSyncOffset));
}

TEST_F(LockstepEditorTest, RefreshAskedForOnAnotherThreadWhileClosedChangesNothing) {
    Publish(1200, 0, 3);
    // The request comes from a second thread while there is no frame to refresh.
    std::thread other([this] { mEditor->updateDisplay(); });
    other.join();
    Idle();
    // A single space is what the text holds before any refresh has reached it.
    EXPECT_EQ(" ", TextOf(CLockstepEditor::kTagSyncOffset)) << "the window is closed";
    Open();
    EXPECT_EQ("1200", TextOf(CLockstepEditor::kTagSyncOffset));
}

TEST_F(LockstepEditorTest, ReopenedEditorKeepsItsControls) {
    Open();
    // The controls are compared by address: reopening must attach the same objects to the new
    // frame, not build others.
    CControl* before[CLockstepEditor::kTagCount];
    for (long tag = 0; tag < CLockstepEditor::kTagCount; ++tag) before[tag] = mEditor->getControl(tag);
    Close();
    EXPECT_EQ(nullptr, mEditor->getFrame());
    Close();  // closing a closed editor changes nothing
    Open();
    for (long tag = 0; tag < CLockstepEditor::kTagCount; ++tag) {
        EXPECT_EQ(before[tag], mEditor->getControl(tag));
        // The same address is not enough; the control must also belong to the frame that is open
        // now.
        EXPECT_TRUE(mEditor->getFrame()->isChild(before[tag]));
    }
}

}  // namespace

namespace {

// A host that destroys the plug-in with the window still open: the editor closes first, so
// the frame neither outlives it nor keeps pointers to its controls (the sanitizer runs check
// for both).
TEST_F(LockstepEditorTest, EditorDestroyedWhileOpenClosesItsWindow) {
    // The fixture's window stays with the fixture's editor, so this one gets its own of the same
    // size.
    CHostWindow* window = CHostWindow::createHeadless(mWindow->getWidth(), mWindow->getHeight());
    // Created directly and not through the instance, so that the test can delete it while the
    // window is open. It shares the plug-in with the fixture's editor, which stays closed.
    auto* editor = new CLockstepEditor(mPlugin);
    ASSERT_EQ(1, editor->open(window->getWindow()));
    ASSERT_NE(nullptr, editor->getFrame());
    editor->idle();
    // The editor goes first, because closing its frame still needs the window.
    delete editor;
    delete window;
}

}  // namespace
