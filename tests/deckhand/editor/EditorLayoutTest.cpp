// The editor's construction, control table and drawing order, opening and closing, and its
// destruction, with the bundle's own bitmaps.

#include <cstring>
#include <vector>

#include "CKelvoMovieBitmap.h"
#include "CKelvoTextBox.h"
#include "CTimeDisplay.h"
#include "CTrackArmDisplay.h"
#include "DeckhandEditorFixture.h"
#include "gui/CBitmap.h"
#include "gui/CFontDesc.h"
#include "gui/CFrame.h"
#include "gui/CHostWindow.h"
#include "gui/CTextEdit.h"

using namespace DeckhandEditorTest;

namespace {

using Tag = CDeckhandEditor::Tag;

// What one control must look like right after construction. The close, reopen and destroy tests
// also walk this table to reach all the controls, so a control added to the editor needs a row
// here.
struct ControlRow {
    long tag;
    const char* type;
    CRect size;
    int bitmap;  // the background the control shows after construction
};

// The tags run from 3 to 30 without a gap, 28 in all. Controls with no picture of their own use
// the window background, 128. Of the arm rows only the first has 153, because row 0 is selected at
// the start.
const ControlRow kControlTable[] = {
    {3, "CKelvoKickButton", CRect(36, 248, 86, 266), 133},
    {4, "CKelvoOnOffButton", CRect(86, 248, 145, 266), 134},
    {5, "CKelvoKickButton", CRect(145, 248, 195, 266), 135},
    {6, "CKelvoMovieBitmap", CRect(195, 248, 267, 266), 136},
    {7, "CKelvoMovieBitmap", CRect(267, 248, 345, 266), 137},
    {8, "COnOffButton", CRect(345, 248, 377, 266), 138},
    {9, "CKelvoMovieBitmap", CRect(377, 248, 488, 266), 139},
    {10, "CTextEdit", CRect(251, 142, 279, 150), 128},
    {11, "CKelvoTextBox", CRect(72, 190, 126, 204), 128},
    {12, "CKelvoTextBox", CRect(124, 190, 185, 204), 128},
    {13, "CKelvoTextBox", CRect(185, 190, 265, 204), 128},
    {14, "CTimeDisplay", CRect(68, 111, 196, 151), 128},
    {15, "CKelvoTextBox", CRect(298, 103, 473, 117), 128},
    {16, "CKelvoTextBox", CRect(298, 118, 348, 129), 128},
    {17, "CKelvoTextBox", CRect(350, 118, 400, 129), 128},
    {18, "CKelvoTextBox", CRect(410, 118, 460, 129), 128},
    {19, "CKelvoTextBox", CRect(66, 161, 272, 173), 128},
    {20, "CTrackArmDisplay", CRect(290, 135, 477, 145), 153},
    {21, "CTrackArmDisplay", CRect(290, 150, 477, 160), 128},
    {22, "CTrackArmDisplay", CRect(290, 165, 477, 175), 128},
    {23, "COnOffButton", CRect(208, 25, 259, 75), 143},
    {24, "CKelvoMovieBitmap", CRect(385, 184, 477, 200), 144},
    {25, "CKelvoMovieBitmap", CRect(385, 184, 477, 200), 150},
    {26, "CKelvoKickButton", CRect(270, 25, 321, 75), 145},
    {27, "CKelvoKickButton", CRect(329, 25, 380, 75), 146},
    {28, "COnOffButton", CRect(388, 25, 439, 75), 147},
    {29, "CKelvoMovieBitmap", CRect(447, 25, 498, 75), 148},
    {30, "CKelvoKickButton", CRect(290, 184, 349, 200), 149},
};

// The order of adding is not the order of tags: 19 comes before 15, and the arm rows 20 to 22 come
// last. It must hold the same 28 tags as the table above.
const long kAddOrder[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 19, 15,
                          16, 17, 18, 23, 24, 25, 26, 27, 28, 29, 30, 20, 21, 22};

// Adds no SetUp, so a test starts with the window closed and calls Open() itself where it needs a
// frame.
class LayoutTest : public EditorTest {};

}  // namespace

TEST_F(LayoutTest, WindowIsExactlyTheBackgroundPicture) {
    CBitmap* background = mEditor->getBitmap(128);
    ASSERT_NE(nullptr, background);
    ASSERT_TRUE(background->isLoaded());
    ERect* rect = nullptr;
    // Asked before Open(), so the size must come from the bitmap and not from a frame that does
    // not exist yet.
    ASSERT_TRUE(mEditor->getRect(&rect));
    EXPECT_EQ(0, rect->top);
    EXPECT_EQ(0, rect->left);
    EXPECT_EQ(background->getHeight(), rect->bottom);
    EXPECT_EQ(background->getWidth(), rect->right);

    Open();
    EXPECT_EQ(CRect(0, 0, background->getWidth(), background->getHeight()),
              mEditor->getFrame()->getViewSize());
    EXPECT_EQ(background, mEditor->getFrame()->getBackground());
    Idle();
    // Away from every control the window shows the background.
    EXPECT_TRUE(WindowShows(CPoint(0, 0), background, CPoint(0, 0), 30, 20));
    // The rightmost control ends at x = 498, so this patch is clear of all of them.
    EXPECT_TRUE(WindowShows(CPoint(500, 250), background, CPoint(500, 250), 20, 30));
}

// The number is padded to five digits in the file name, so 128 is "bmp00128.png". The valid
// numbers are 128 to 156, and the neighbours on both sides must give null.
TEST_F(LayoutTest, EveryBitmapIsLoadedByNumber) {
    for (int number = 128; number <= 156; ++number) {
        SCOPED_TRACE(number);
        CBitmap* bitmap = mEditor->getBitmap(number);
        ASSERT_NE(nullptr, bitmap);
        EXPECT_TRUE(bitmap->isLoaded());
        char name[16];
        std::snprintf(name, sizeof name, "bmp%05d.png", number);
        EXPECT_EQ(name, bitmap->getResourceName());
    }
    EXPECT_EQ(nullptr, mEditor->getBitmap(127));
    EXPECT_EQ(nullptr, mEditor->getBitmap(157));
}

TEST_F(LayoutTest, ControlTableAfterConstruction) {
    // Numbers just outside 3..30, and a negative one, must give null and not a neighbouring
    // control.
    for (long tag : {0L, 1L, 2L, 31L, -1L}) EXPECT_EQ(nullptr, Control(tag)) << tag;
    EXPECT_EQ(nullptr, mEditor->getPopupMenu());
    EXPECT_EQ(nullptr, mEditor->getFrame());

    for (const ControlRow& row : kControlTable) {
        SCOPED_TRACE(row.tag);
        CControl* control = Control(row.tag);
        ASSERT_NE(nullptr, control);
        EXPECT_EQ(row.tag, control->getTag());
        // The tests reach controls through static_cast, which checks nothing at run time; this
        // line is what makes those casts valid.
        EXPECT_TRUE(control->isTypeOf(row.type));
        EXPECT_EQ(row.size, control->getViewSize());
        // The editor has to be the listener, or changes of a control's value would not reach it.
        EXPECT_EQ(mEditor, control->getListener());
        EXPECT_EQ(mEditor->getBitmap(row.bitmap), control->getBackground());
    }

    // The texts: style 0, black frame, transparent, no clicks; the status line red and centred.
    for (long tag = 11; tag <= 19; ++tag) {
        // Tag 14 lies among the text boxes but is the CTimeDisplay, which Text() must not be used
        // for.
        if (tag == 14) continue;
        SCOPED_TRACE(tag);
        CKelvoTextBox* box = Text(tag);
        EXPECT_EQ(0, box->getStyle());
        EXPECT_EQ(kBlack, box->getBackColor());
        EXPECT_EQ(kBlack, box->getFrameColor());
        EXPECT_TRUE(box->getTextTransparency());
        EXPECT_FALSE(box->getMouseEnabled());
        // The offset equals the box's own corner, so the box paints the part of the window
        // background that lies beneath it.
        EXPECT_EQ(box->getViewSize().getTopLeft(), box->getBackOffset());
        EXPECT_STREQ(" ", box->getText());
        const bool status = tag == Tag::kTagStatusLine;
        EXPECT_EQ(status ? kRed : kAmber, box->getFontColor());
        EXPECT_EQ(status ? 10 : 12, box->getFont()->getSize());
        EXPECT_STREQ("Courier New", box->getFont()->getName().c_str());
        EXPECT_EQ(status ? kCenterText : kLeftText, box->getHoriAlign());
    }
    auto* offset = static_cast<CTextEdit*>(Control(Tag::kTagOffset));
    EXPECT_STREQ("", offset->getText());
    EXPECT_EQ(kAmber, offset->getFontColor());
    EXPECT_EQ(kAmber, offset->getFrameColor());
    EXPECT_EQ(10, offset->getFont()->getSize());
    EXPECT_EQ(CPoint(251, 142), offset->getBackOffset());
    EXPECT_TRUE(offset->getMouseEnabled());

    // The lamps take no clicks; the fields and the mode lamp do, the lamps by either button.
    EXPECT_FALSE(MouseOf(Tag::kTagTapeModeOffLamp));
    EXPECT_FALSE(MouseOf(Tag::kTagSyncTestLamp));
    EXPECT_FALSE(MouseOf(Tag::kTagTapeClock));
    struct Movie {
        long tag;
        long frames;
        long imageHeight;
        bool rightAsLeft;
    };
    // One image is as high as its control: 266 - 248 = 18 for the fields, 200 - 184 = 16 for the
    // two small lamps and 75 - 25 = 50 for the mode lamp.
    for (const Movie& m : {Movie{6, 1, 18, false}, Movie{7, 3, 18, false}, Movie{9, 3, 18, false},
                           Movie{24, 2, 16, true}, Movie{25, 2, 16, true}, Movie{29, 5, 50, true}}) {
        SCOPED_TRACE(m.tag);
        auto* movie = static_cast<CKelvoMovieBitmap*>(Control(m.tag));
        EXPECT_EQ(m.frames, movie->getFrameCount());
        EXPECT_EQ(m.imageHeight, movie->getHeightOfOneImage());
        EXPECT_EQ(m.rightAsLeft, movie->getRightButtonAsLeft());
    }
}

TEST_F(LayoutTest, RowsAndClockRightAfterConstruction) {
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto* display = static_cast<CTrackArmDisplay*>(Control(Tag::kTagArmRow0 + row));
        // Eight tracks to a row: the rows start at 1, 9 and 17.
        EXPECT_EQ(1 + 8 * row, display->getFirstTrack());
        EXPECT_EQ(1 + 8 * row, mEditor->getArmRowFirstTrack(row));
        EXPECT_EQ(0, display->getArmMask());
        EXPECT_EQ(row == 0 ? 2 : 0, display->getCurrentSkin());
        // Bitmap 153 is a picture of the row alone and is drawn from its corner. The other rows
        // cut their part out of the full background, so their offset is their window position:
        // (290, 150) and (290, 165).
        EXPECT_EQ(row == 0 ? CPoint(0, 0) : CPoint(290, 135 + 15 * row),
                  display->getBackgroundOffset());
    }
    EXPECT_EQ(0, mEditor->getCurrentArmRow());

    auto* clock = static_cast<CTimeDisplay*>(Control(Tag::kTagTapeClock));
    EXPECT_EQ(15, clock->getMinutes());
    EXPECT_EQ(0, clock->getSeconds());
    // The warning belongs to the last minute, so 15:00 must show without it.
    EXPECT_EQ(1, clock->getWarningThreshold());
    EXPECT_FALSE(clock->isWarning());
    EXPECT_TRUE(clock->getTransparency());

    // What the window shows: row 0 on bitmap 153, row 1 on the background; the clock in the
    // normal strips, 1 5 : 0 0 (digits 26 wide, 40 high; the separator 24 wide).
    Open();
    Idle();
    CBitmap* highlight = mEditor->getBitmap(153);
    CBitmap* background = mEditor->getBitmap(128);
    EXPECT_TRUE(WindowShows(CPoint(290, 135), highlight, CPoint(0, 0), 8, 10));
    EXPECT_TRUE(WindowShows(CPoint(290, 150), background, CPoint(290, 150), 8, 10));
    CBitmap* digits = mEditor->getBitmap(129);
    CBitmap* separator = mEditor->getBitmap(130);
    // The widths come from the bitmaps and the positions add up from them. With 26 and 24 the
    // digits stand at 68 and 94, the separator at 120 and the seconds at 144 and 170, which ends
    // at 196, the clock's right edge.
    const int w = int(digits->getWidth());
    EXPECT_TRUE(WindowShows(CPoint(68, 111), digits, CPoint(0, 1 * 40), w, 40));
    EXPECT_TRUE(WindowShows(CPoint(68 + w, 111), digits, CPoint(0, 5 * 40), w, 40));
    EXPECT_TRUE(WindowShows(CPoint(68 + 2 * w, 111), separator, CPoint(0, 0),
                            int(separator->getWidth()), 40));
    const int seconds = 68 + 2 * w + int(separator->getWidth());
    EXPECT_TRUE(WindowShows(CPoint(seconds, 111), digits, CPoint(0, 0), w, 40));
    EXPECT_TRUE(WindowShows(CPoint(seconds + w, 111), digits, CPoint(0, 0), w, 40));
    // The same digit 5 is looked for in the other strip, so the matches above cannot come from two
    // strips that look alike.
    EXPECT_FALSE(WindowShows(CPoint(68 + w, 111), mEditor->getBitmap(131), CPoint(0, 5 * 40),
                             w, 40))
        << "not the warning strip";
}

TEST_F(LayoutTest, AddOrderIsDrawingOrder) {
    Open();
    CFrame* frame = mEditor->getFrame();
    ASSERT_EQ(28, frame->getNbViews());
    // The frame numbers its views in the order they were added, so the index is compared directly
    // with the list.
    for (long i = 0; i < 28; ++i) EXPECT_EQ(Control(kAddOrder[i]), frame->getView(i)) << i;

    // The two lamps share one rectangle and the sync-test lamp, added later, draws over the
    // tape-mode lamp. Its "off" image is clear, so the tape-mode lamp (off) shows through it
    // until a sync test lights it.
    Idle();
    EXPECT_EQ(0.f, ValueOf(Tag::kTagSyncTestLamp));
    EXPECT_TRUE(WindowShows(CPoint(385, 184), mEditor->getBitmap(144), CPoint(0, 0), 92, 16));
    // The lit image of bitmap 144 starts at y = 16, below the dark one, and must not be on show.
    EXPECT_FALSE(WindowShows(CPoint(385, 184), mEditor->getBitmap(144), CPoint(0, 16), 92, 16));
    Post(kMsgSyncTest, 1);
    Idle();
    EXPECT_EQ(1, ShownImage(Tag::kTagSyncTestLamp, mEditor->getBitmap(150), 2, 16));
}

TEST_F(LayoutTest, ClosingAClosedEditorChangesNothing) {
    // The first call closes an editor that was never opened; the one after Close() closes it a
    // second time.
    mEditor->close();
    EXPECT_EQ(nullptr, mEditor->getFrame());
    Open();
    Close();
    mEditor->close();
    EXPECT_EQ(nullptr, mEditor->getFrame());
    for (const ControlRow& row : kControlTable) {
        EXPECT_FALSE(Control(row.tag)->isAttached()) << row.tag;
        // The frame's reference must be gone while the editor's own stays, because the same
        // controls are added again at the next Open().
        EXPECT_EQ(1, Control(row.tag)->getNbReference()) << "still only the editor's";
    }
}

TEST_F(LayoutTest, ReopeningKeepsValuesSkinsAndTexts) {
    ConnectSink();
    Open();
    Post(kMsgTapeTime, 3, 7);
    Post(kMsgConnectionState, kConnSearching);
    // Bank 5 is the last row of the second page, which gives the later checks on track 33 for row
    // 1 and skin 2 for row 2.
    Post(kMsgArmStatus, 5, 0);
    Post(kMsgRtz, 1);
    // The records take effect in this idle, so it has to run before Close().
    Idle();
    ASSERT_EQ("Searching for TRELL hardware", TextOf(Tag::kTagStatusLine));
    std::vector<CControl*> before;
    for (const ControlRow& row : kControlTable) before.push_back(Control(row.tag));
    Close();

    // Records that arrive while the window is closed are lost.
    Post(kMsgConnectionState, kConnConnected);
    // Had these two records been taken, the connection text would have changed and the rewind
    // blink ended; the checks after reopening show that neither happened.
    Post(kMsgRtz, 0);
    Idle(20);
    Open();
    Idle();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], Control(kControlTable[i].tag)) << "the same controls";
    EXPECT_EQ(28, mEditor->getFrame()->getNbViews());
    EXPECT_EQ("Searching for TRELL hardware", TextOf(Tag::kTagStatusLine));
    // Not only the text survives but also its hold on the line and its colour.
    EXPECT_TRUE(mEditor->isStatusHeld());
    EXPECT_EQ("red", ColourOf(Tag::kTagStatusLine));
    auto* clock = static_cast<CTimeDisplay*>(Control(Tag::kTagTapeClock));
    EXPECT_EQ(3, clock->getMinutes());
    EXPECT_EQ(7, clock->getSeconds());
    EXPECT_EQ(33, mEditor->getArmRowFirstTrack(1));
    EXPECT_EQ(2, SkinOf(Tag::kTagArmRow2));
    EXPECT_TRUE(mEditor->isRtzActive()) << "the blink goes on";
    EXPECT_FALSE(MouseOf(Tag::kTagRtz));
    EXPECT_EQ(0, mEditor->getMidiInputCount()) << "no MIDI service: no ports";
    EXPECT_EQ(0, mEditor->getMidiOutputCount());
}

TEST_F(LayoutTest, DestroyReleasesEachControlAndBitmapOnce) {
    // Extra references: each control and bitmap outlives the editor, and its count shows how
    // many the editor dropped. The window stays open: the host destroys the plug-in first.
    Open();
    Idle();
    std::vector<CControl*> controls;
    for (const ControlRow& row : kControlTable) {
        controls.push_back(Control(row.tag));
        // The extra reference keeps the pointer valid after the editor is gone, so the count can
        // still be read then.
        controls.back()->remember();
    }
    std::vector<CBitmap*> bitmaps;
    for (int number = 128; number <= 156; ++number) {
        bitmaps.push_back(mEditor->getBitmap(number));
        bitmaps.back()->remember();
    }
    // Destroys the editor while its window is open, so it must also take its controls out of the
    // frame.
    mInstance.reset();
    EXPECT_FALSE(mWindow->isPopupMenuOpen());

    for (size_t i = 0; i < controls.size(); ++i) {
        // Only the test's own reference may be left. A count of 2 would mean that the editor or
        // the frame kept one.
        EXPECT_EQ(1, controls[i]->getNbReference()) << "tag " << kControlTable[i].tag;
        EXPECT_FALSE(controls[i]->isAttached());
        // Gives back the test's reference, the last one, so the control is freed here.
        controls[i]->forget();
    }
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        EXPECT_EQ(1, bitmaps[i]->getNbReference()) << "bitmap " << 128 + i;
        bitmaps[i]->forget();
    }
}
