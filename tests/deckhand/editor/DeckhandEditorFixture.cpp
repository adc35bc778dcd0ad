/*
 * Drives a Deckhand plug-in and its editor in a headless window, so that tests can work controls,
 * feed MIDI and check drawn pixels. SetUp builds the instance, its view and the window; Open then
 * attaches the window's port and expects the editor's frame, so the control and pixel helpers
 * belong after it. Render runs the audio side and Idle the interface side, both on the calling
 * thread, so the test decides their order. Popup menus do not wait for a user: a driver records
 * them and answers with the test's choice.
 */
#include "DeckhandEditorFixture.h"

#include <cairo.h>

#include <vector>

#include "CKelvoKickButton.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoTextBox.h"
#include "CTrackArmDisplay.h"
#include "KelvoMessage.h"
#include "gui/CBitmap.h"
#include "gui/CFrame.h"
#include "gui/CHostWindow.h"
#include "gui/COptionMenu.h"
#include "support/KelvoTestPaths.h"

#if defined(__SANITIZE_ADDRESS__)
#define DECKHAND_EDITOR_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECKHAND_EDITOR_TEST_ASAN 1
#endif
#endif
#ifdef DECKHAND_EDITOR_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace DeckhandEditorTest {

namespace {

// Without a MIDI service RtMidi's JACK output object makes a ring buffer when it is created and
// again at each port count (the editor counts at every opening), and frees only the last one.
// That is the library's leak; the program's leak suppressions (one list per program) are the
// toolkit's, so the leak checker looks away while those buffers are made.
struct LibraryLeaksIgnored {
#ifdef DECKHAND_EDITOR_TEST_ASAN
    // Allocations this thread makes until the destructor runs are not reported as leaks, so the
    // guard's scope should stay as small as the call it covers.
    LibraryLeaksIgnored() { __lsan_disable(); }
    ~LibraryLeaksIgnored() { __lsan_enable(); }
#else
    // Written-out empty bodies keep compilers from warning that the guard variable is unused.
    LibraryLeaksIgnored() {}
    ~LibraryLeaksIgnored() {}
#endif
};

// One pixel of an image surface, unpremultiplied only where it is opaque.
uint32_t SurfaceWord(cairo_surface_t* surface, int x, int y) {
    // Cairo may still hold drawing for the surface; the flush completes it before the pixels are
    // read directly.
    cairo_surface_flush(surface);
    // The stride counts bytes, so the row is found on a byte pointer and cast to 32-bit pixels
    // afterwards.
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// The top byte is dropped and alpha set to 255: 0xFF102030 becomes red 16, green 32, blue 48.
CColor Opaque(uint32_t argb) {
    return CColor{static_cast<unsigned char>(argb >> 16), static_cast<unsigned char>(argb >> 8),
                  static_cast<unsigned char>(argb), 255};
}

}  // namespace

// Gives failed comparisons a readable word; a colour outside the palette shows its four components
// instead.
std::string ColourName(const CColor& c) {
    if (c == kBlack) return "black";
    if (c == kGrey) return "grey";
    if (c == kCream) return "cream";
    if (c == kGreen) return "green";
    if (c == kRed) return "red";
    if (c == kAmber) return "amber";
    return "rgba(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
           std::to_string(c.blue) + "," + std::to_string(c.alpha) + ")";
}

void EditorTest::SetUpTestSuite() {
    CBitmap::setResourceFolder((KelvoTest::SourceDir() + "/resources/deckhand").c_str());
}

void EditorTest::TearDownTestSuite() { CBitmap::setResourceFolder(nullptr); }

void EditorTest::SetUp() {
    // A failed ASSERT leaves SetUp at once and the test body is skipped, but TearDown still runs,
    // which is why it checks mInstance.
    ASSERT_EQ(0, mKit.OpenResult());
    mInstance = mKit.NewInstance();
    ASSERT_NE(nullptr, mInstance);
    mPlugin = CKitTestHost::ProcessAs<CDeckhandPlugin>(*mInstance);
    ASSERT_NE(nullptr, mPlugin);
    mKernel = mPlugin->GetKernel();
    mEditor = mPlugin->GetEditor();
    ASSERT_NE(nullptr, mKernel);
    ASSERT_NE(nullptr, mEditor);
    {
        LibraryLeaksIgnored ignored;
        mInstance->InitEffect();
    }
    mInstance->CreateView();

    ERect* rect = nullptr;
    ASSERT_TRUE(mEditor->getRect(&rect));
    mWindow = CHostWindow::createHeadless(rect->right - rect->left, rect->bottom - rect->top);
    ASSERT_NE(nullptr, mWindow);
    mWindow->setPopupMenuDriver([this](const COptionMenu& menu, const CPoint& where) {
        MenuSeen seen;
        seen.tag = menu.getTag();
        seen.where = where;
        for (long i = 0; i < menu.getNbEntries(); ++i) {
            seen.texts.push_back(menu.getEntryText(i));
            seen.flags.push_back(menu.getEntryFlags(i));
            seen.checked.push_back(menu.isCheckedEntry(i));
        }
        // Recorded before the hook runs, so the hook finds the current menu last in mMenus. The
        // choice is read after the hook, which may therefore still change it.
        mMenus.push_back(seen);
        if (mDuringMenu) mDuringMenu(menu);
        return mMenuChoice;
    });
}

void EditorTest::TearDown() {
    if (mInstance) {
        // The port goes first, while view and instance still exist, and the window it belongs to
        // is deleted last.
        mInstance->SetViewPort(nullptr);
        mInstance->ReleaseView();
        mInstance.reset();
    }
    delete mWindow;
    mWindow = nullptr;
}

void EditorTest::Open() {
    {
        LibraryLeaksIgnored ignored;
        mInstance->SetViewPort(mWindow->getPort());
    }
    // A failure here ends Open but not the calling test, which carries on without a frame.
    ASSERT_NE(nullptr, mEditor->getFrame());
}

void EditorTest::Close() { mInstance->SetViewPort(nullptr); }

void EditorTest::Idle(int times) {
    for (int i = 0; i < times; ++i) mInstance->Idle();
}

void EditorTest::Render(long frames) {
    std::vector<float> input(static_cast<size_t>(frames), 0.f);
    std::vector<float> output(static_cast<size_t>(frames), 0.f);
    mInstance->Render(input.data(), output.data(), static_cast<int32_t>(frames));
}

void EditorTest::SetHostPlaying(bool playing) {
    mKit.Host().SetTransportPlaying(playing);
    Render();
    Render();
    ASSERT_EQ(playing, mKernel->HostPlaying());
    // Drops whatever the two blocks queued, so the test goes on with an empty queue.
    mPlugin->GetMessageQueue()->Clear();
}

void EditorTest::Post(int32_t code, int32_t value, int32_t value2) {
    const KelvoMessage record{code, value, value2};
    ASSERT_EQ(1, mPlugin->GetMessageQueue()->Push(&record, sizeof record));
}

void EditorTest::Ping(int count) {
    for (int i = 0; i < count; ++i) Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7});
}

void EditorTest::Feed(std::initializer_list<int> bytes) {
    DeckhandTest::Feed(*mKernel, DeckhandTest::Message(bytes));
}

void EditorTest::ConnectSink() {
    mKernel->SetMidiSinkForTesting(&mSink, 0);
    // Anything sent while the sink was being attached is not counted as the test's.
    mSink.Clear();
}

// Translates the messages sent since the last call into command numbers, in order. A message that
// matches no command stays in the list as -1, so unexpected output shows up; ping answers are left
// out. Ping answer, command 3, unknown bytes gives {3, -1}. The sink is emptied, so a second call
// returns just what came later.
std::vector<int> EditorTest::Sent() {
    std::vector<int> commands;
    for (const DeckhandTest::Bytes& bytes : mSink.Sent()) {
        int found = -1;
        for (int command = 0; command < kDeckhandCommandCount && found < 0; ++command)
            if (bytes == DeckhandTest::CommandBytes(command)) found = command;
        if (found != kCmdPingAnswer) commands.push_back(found);
    }
    mSink.Clear();
    return commands;
}

CControl* EditorTest::Control(long tag) const { return mEditor->getControl(tag); }

// The cast is unchecked: the tag must belong to a CKelvoTextBox. TextOf and ColourOf rely on the
// same.
CKelvoTextBox* EditorTest::Text(long tag) const {
    return static_cast<CKelvoTextBox*>(mEditor->getControl(tag));
}

std::string EditorTest::TextOf(long tag) const { return Text(tag)->getText(); }

std::string EditorTest::ColourOf(long tag) const { return ColourName(Text(tag)->getFontColor()); }

float EditorTest::ValueOf(long tag) const { return Control(tag)->getValue(); }

bool EditorTest::MouseOf(long tag) const { return Control(tag)->getMouseEnabled(); }

// The type test picks the cast, as the two classes each have their own getCurrentSkin; any other
// control gives -1.
int EditorTest::SkinOf(long tag) const {
    CControl* control = Control(tag);
    if (control->isTypeOf("CKelvoKickButton"))
        return static_cast<CKelvoKickButton*>(control)->getCurrentSkin();
    if (control->isTypeOf("CTrackArmDisplay"))
        return static_cast<CTrackArmDisplay*>(control)->getCurrentSkin();
    return -1;
}

// The editor is told of both the press (1) and the release (0). This skips the window and the
// control's mouse handling, which Click goes through.
void EditorTest::Press(long tag) {
    CControl* control = Control(tag);
    control->setValue(1.f);
    mEditor->valueChanged(control);
    control->setValue(0.f);
    mEditor->valueChanged(control);
}

void EditorTest::Change(long tag, float value) {
    CControl* control = Control(tag);
    control->setValue(value);
    mEditor->valueChanged(control);
}

void EditorTest::Click(long tag, long buttons) {
    const CRect& size = Control(tag)->getViewSize();
    mWindow->click(CPoint((size.left + size.right) / 2, (size.top + size.bottom) / 2), buttons);
}

// Compares the window at place with a part of the bitmap starting at source. Pixels beyond the
// bitmap or not fully opaque are skipped, since what the window shows there depends on the
// background too.
bool EditorTest::WindowShows(const CPoint& place, CBitmap* bitmap, const CPoint& source,
                             int width, int height) const {
    if (!bitmap || !bitmap->isLoaded()) return false;
    int opaque = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = int(source.x) + x, sy = int(source.y) + y;
            if (sx >= bitmap->getWidth() || sy >= bitmap->getHeight()) continue;
            const uint32_t word = SurfaceWord(bitmap->getSurface(), sx, sy);
            // At full alpha the premultiplied components equal the plain ones, so they can be
            // compared as they are.
            if ((word >> 24) != 0xFF) continue;
            ++opaque;
            if (mWindow->getPixel(int(place.x) + x, int(place.y) + y) != Opaque(word)) return false;
        }
    }
    // Without a minimum, an area with no opaque pixel would count as shown although nothing was
    // compared.
    return opaque >= 4;
}

// Finds which image of a vertical strip the control shows. With 3 images of height 20 it tries the
// strip at y 0, 20 and 40. The search goes on after a match to detect a second one; -1 means that
// none matched.
int EditorTest::ShownImage(long tag, CBitmap* strip, int images, int imageHeight) const {
    const CRect& size = Control(tag)->getViewSize();
    int found = -1;
    for (int image = 0; image < images; ++image) {
        if (WindowShows(size.getTopLeft(), strip, CPoint(0, image * imageHeight),
                        int(size.width()), imageHeight)) {
            if (found >= 0) return -2;  // two images alike: the strip cannot tell
            found = image;
        }
    }
    return found;
}

}  // namespace DeckhandEditorTest
