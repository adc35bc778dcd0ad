#pragma once

// Deckhand's editor on a real plug-in object from the kit's in-process test host, opened on a
// headless host window. The kernel runs without a MIDI service; what it sends goes to a
// recording sink once the test connects it, and records reach the editor through the real
// queue, posted by the test or by the kernel's own parser.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CDeckhandEditor.h"
#include "CDeckhandKernel.h"
#include "CDeckhandPlugin.h"
#include "DeckhandKernelTestSupport.h"
#include "gui/CColor.h"
#include "gui/CRect.h"
#include "sdk/host/CKitInstance.h"
#include "sdk/host/CKitTestHost.h"

class CBitmap;
class CControl;
class CHostWindow;
class CKelvoTextBox;
class COptionMenu;

namespace DeckhandEditorTest {

// What a pop-up menu showed when it ran.
struct MenuSeen {
    long tag = -1;
    CPoint where;
    std::vector<std::string> texts;
    std::vector<long> flags;
    std::vector<bool> checked;
};

std::string ColourName(const CColor& colour);

class EditorTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The host's view calls: a port opens the editor on the window, none closes it.
    void Open();
    void Close();
    void Idle(int times = 1);
    // A render block of the host's audio thread (the first one only asks for a refresh).
    void Render(long frames = 64);
    // The host transport as the kernel sees it, through two renders; the records those
    // renders post are discarded.
    void SetHostPlaying(bool playing);

    // A record as the kernel would queue it.
    void Post(int32_t code, int32_t value, int32_t value2 = 0);
    // Pings from the unit, through the kernel's parser.
    void Ping(int count = 1);
    void Feed(std::initializer_list<int> bytes);
    // From here on the kernel sends to the sink, as if output port 0 were open.
    void ConnectSink();
    // The commands sent since the last call, the unit's ping answers left out.
    std::vector<int> Sent();

    CControl* Control(long tag) const;
    CKelvoTextBox* Text(long tag) const;
    std::string TextOf(long tag) const;
    std::string ColourOf(long tag) const;
    float ValueOf(long tag) const;
    bool MouseOf(long tag) const;
    int SkinOf(long tag) const;  // kick buttons and track rows

    // A kick button pressed and released over itself: the listener hears 1, then 0.
    void Press(long tag);
    // An on/off button or a field as the toolkit leaves it before telling the editor.
    void Change(long tag, float value);
    // A click at the middle of the control, through the window.
    void Click(long tag, long buttons = 2);

    // The menus: the next runs choose this entry (-1 dismisses) and are recorded.
    void ChooseInMenus(long entry) { mMenuChoice = entry; }
    const std::vector<MenuSeen>& Menus() const { return mMenus; }

    // True when every opaque pixel of the bitmap's part at source, width x height, shows at
    // place in the window (at least a few of them must be opaque).
    bool WindowShows(const CPoint& place, CBitmap* bitmap, const CPoint& source, int width,
                     int height) const;
    // The image of a stacked strip that the control's rectangle shows, -1 when none.
    int ShownImage(long tag, CBitmap* strip, int images, int imageHeight) const;

    CKitTestHost mKit;
    std::unique_ptr<CKitInstance> mInstance;
    CDeckhandPlugin* mPlugin = nullptr;
    CDeckhandKernel* mKernel = nullptr;
    CDeckhandEditor* mEditor = nullptr;
    CHostWindow* mWindow = nullptr;
    DeckhandTest::RecordingSink mSink;
    long mMenuChoice = -1;
    std::vector<MenuSeen> mMenus;
    std::function<void(const COptionMenu&)> mDuringMenu;  // runs while a menu is shown
};

constexpr CColor kBlack{0, 0, 0, 255};
constexpr CColor kGrey{194, 194, 194, 255};
constexpr CColor kCream{228, 228, 201, 255};
constexpr CColor kGreen{109, 214, 3, 255};
constexpr CColor kRed{237, 31, 36, 255};
constexpr CColor kAmber{207, 198, 58, 255};

}  // namespace DeckhandEditorTest
