// The frame's view list, redraws and mouse dispatch, and the toolkit's own controls, driven
// through a headless host window as a host drives them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GuiTestFixtures.h"
#include "gui/CControlListener.h"
#include "gui/CHostWindow.h"
#include "gui/CKickButton.h"
#include "gui/CMovieBitmap.h"
#include "gui/COnOffButton.h"
#include "gui/COptionMenu.h"
#include "gui/CTextEdit.h"
#include "gui/PluginGUIEditor.h"

using namespace GuiTest;

namespace {

// Records every valueChanged with the control's value at that moment.
struct RecordingListener : CControlListener {
    // Tag and value are copied out during the callback, so a record stays true after the control
    // changes again or is deleted.
    struct Call {
        long tag;
        float value;
    };
    std::vector<Call> calls;
    void valueChanged(CControl* control) override {
        calls.push_back({control->getTag(), control->getValue()});
    }
};

// A view that fills its rectangle with one colour, counts its draws and answers the mouse
// with a result of the test's.
class CProbeView : public CView {
public:
    // The given result answers presses only; releases and moves are answered as handled whatever
    // it is. The flag behind deleted belongs to the test and must outlive the view.
    CProbeView(const CRect& size, CColor color, CMouseEventResult result = kMouseEventHandled,
               bool* deleted = nullptr)
        : CView(size), mColor(color), mResult(result), mDeleted(deleted) {}
    // Lets a test learn of the deletion through its own flag, without touching the view's freed
    // memory.
    ~CProbeView() override {
        if (mDeleted) *mDeleted = true;
    }
    void draw(CDrawContext* context) override {
        ++draws;
        context->setFillColor(mColor);
        context->fillRect(mSize);
        // Takes back the mark that setDirty(true) sets. IdleRedrawsOnlyWhatChanged counts on a
        // drawn view staying quiet until it is marked again.
        setDirty(false);
    }
    CMouseEventResult onMouseDown(CPoint& where, const long&) override {
        // Noted before the result is returned, so a press that the view refuses still appears as
        // "down" in its list.
        events.push_back("down");
        return mResult;
    }
    CMouseEventResult onMouseUp(CPoint&, const long&) override {
        events.push_back("up");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint&, const long&) override {
        events.push_back("moved");
        return kMouseEventHandled;
    }
    int draws = 0;
    std::vector<std::string> events;

private:
    CColor mColor;
    CMouseEventResult mResult;
    bool* mDeleted;
};

// A headless host window with a 60 x 40 frame bound to it, on a grey background.
class FrameTest : public ::testing::Test {
protected:
    // The window comes first because the frame is built on its WindowRef. The background has the
    // frame's size, so every place without a view shows grey.
    void SetUp() override {
        mHost.reset(CHostWindow::createHeadless(60, 40));
        mBackground = makeSolid(60, 40, kGrey);
        mFrame = new CFrame(CRect(0, 0, 60, 40), mHost->getWindow(), nullptr);
        mFrame->setBackground(mBackground);
    }
    // The frame goes before the background it draws, and before mHost, which lives until the
    // fixture itself is destroyed. Nothing here touches mHost, so a test may already have reset
    // it.
    void TearDown() override {
        delete mFrame;
        mBackground->forget();
    }

    std::unique_ptr<CHostWindow> mHost;
    // Made in SetUp and given back with forget() in TearDown, once the frame no longer needs it.
    CBitmap* mBackground = nullptr;
    CFrame* mFrame = nullptr;
};

}  // namespace

TEST_F(FrameTest, BindsToTheHostWindowThroughItsPort) {
    // Follows the chain from port to window and from window to content; both steps must lead back
    // to the same host.
    WindowRef window = GetWindowFromPort(mHost->getPort());
    EXPECT_EQ(window, mHost->getWindow());
    EXPECT_EQ(OSGetWindowContent(window), mHost.get());
    EXPECT_EQ(mFrame->getHostWindow(), mHost.get());
    mFrame->draw();
    EXPECT_EQ(mHost->getPixel(30, 20), kGrey);  // the frame drew into the window's image
}

TEST_F(FrameTest, LaterViewsDrawOverEarlierOnesAndTakeTheMouseFirst) {
    // The two rectangles share x 20 to 30. So x 10 lies in lower alone and x 25 in both, which
    // makes 25 the place where the order of the views shows.
    auto* lower = new CProbeView(CRect(0, 0, 30, 30), kRed);
    auto* upper = new CProbeView(CRect(20, 0, 50, 30), kBlue);
    mFrame->addView(lower);
    mFrame->addView(upper);
    mFrame->draw();
    EXPECT_EQ(mHost->getPixel(10, 10), kRed);
    EXPECT_EQ(mHost->getPixel(25, 10), kBlue);  // the overlap shows the later view
    mHost->click(CPoint(25, 10));
    EXPECT_TRUE(lower->events.empty());
    EXPECT_EQ(upper->events, (std::vector<std::string>{"down", "up"}));
    upper->setMouseEnabled(false);  // a disabled view lets the click through
    mHost->click(CPoint(25, 10));
    // The first click left this list empty, so both entries come from the second click alone.
    EXPECT_EQ(lower->events, (std::vector<std::string>{"down", "up"}));
}

TEST_F(FrameTest, MouseResultsDecideWhoGetsTheRestOfThePress) {
    // upperResult is what the upper view answers to the press; upper and lower are the events each
    // view must have seen when the button is up again.
    struct Case {
        CMouseEventResult upperResult;
        std::vector<std::string> upper;
        std::vector<std::string> lower;
    };
    const Case cases[] = {
        {kMouseEventHandled, {"down", "moved", "up"}, {}},
        {kMouseDownEventHandledButDontNeedMovedOrUpEvents, {"down"}, {}},
        {kMouseEventNotHandled, {"down"}, {"down", "moved", "up"}},
    };
    for (const Case& k : cases) {
        // The press at (5, 5) lies in both views and upper is asked first. The drag ends at (50,
        // 35), outside upper but inside lower, so the expected lists show that the answer to the
        // press, and not the later position, picks the receiver. In the second case nobody gets
        // the move or the release, although lower is under the pointer.
        auto* lower = new CProbeView(CRect(0, 0, 60, 40), kRed);
        auto* upper = new CProbeView(CRect(0, 0, 30, 30), kBlue, k.upperResult);
        mFrame->addView(lower);
        mFrame->addView(upper);
        mHost->mouseDown(CPoint(5, 5), kLButton);
        mHost->mouseMoved(CPoint(50, 35), kLButton);  // dragged out of both: still theirs
        mHost->mouseUp(CPoint(50, 35), 0);
        EXPECT_EQ(upper->events, k.upper) << k.upperResult;
        EXPECT_EQ(lower->events, k.lower) << k.upperResult;
        // The frame keeps the last mouse position itself, so it is right even in the case where no
        // view was told of the move.
        CPoint where;
        mFrame->getCurrentLocation(where);
        EXPECT_EQ(where, CPoint(50, 35));
        // Releases both views, so the next case starts with an empty frame. Neither pointer may be
        // used after this.
        mFrame->removeAll(true);
    }
}

TEST_F(FrameTest, RemoveViewReleasesOnlyWhenAsked) {
    bool keptDeleted = false;
    bool forgottenDeleted = false;
    auto* kept = new CProbeView(CRect(0, 0, 10, 10), kRed, kMouseEventHandled, &keptDeleted);
    auto* forgotten = new CProbeView(CRect(10, 0, 20, 10), kBlue, kMouseEventHandled,
                                     &forgottenDeleted);
    mFrame->addView(kept);
    mFrame->addView(forgotten);
    // The refused second add leaves the view in the list once, which is why a single removeView is
    // enough to make isChild false below.
    EXPECT_FALSE(mFrame->addView(kept));  // once only
    EXPECT_TRUE(mFrame->isChild(kept));
    // With false the view stays alive and belongs to the test again; with true the frame lets go
    // of it, which deletes it here because nobody else holds it.
    EXPECT_TRUE(mFrame->removeView(kept, false));
    EXPECT_TRUE(mFrame->removeView(forgotten, true));
    EXPECT_FALSE(mFrame->removeView(forgotten, true));
    EXPECT_FALSE(mFrame->isChild(kept));
    EXPECT_FALSE(keptDeleted);
    EXPECT_TRUE(forgottenDeleted);
    // Removal also clears the view's link to its frame, and the view can then be added again.
    EXPECT_EQ(kept->getFrame(), nullptr);
    // Views kept by their owner survive a close (removeAll without release) and go into a
    // new frame again.
    mFrame->addView(kept);
    mFrame->removeAll(false);
    EXPECT_FALSE(keptDeleted);
    EXPECT_EQ(mFrame->getNbViews(), 0);
    // removeAll(false) left the view to the test, so the test has to delete it.
    delete kept;
    EXPECT_TRUE(keptDeleted);
}

TEST_F(FrameTest, DeletingAViewTakesItOutOfItsFrame) {
    auto* view = new CProbeView(CRect(0, 0, 10, 10), kRed);
    mFrame->addView(view);
    // There is no removeView before this: the view has to take itself off the frame's list while
    // it is destroyed. If an entry stayed behind, the draw below would call into freed memory.
    delete view;
    EXPECT_EQ(mFrame->getNbViews(), 0);
    mFrame->draw();  // nothing dangling
}

TEST_F(FrameTest, IdleRedrawsOnlyWhatChanged) {
    auto* a = new CProbeView(CRect(0, 0, 20, 20), kRed);
    auto* b = new CProbeView(CRect(30, 0, 50, 20), kBlue);
    mFrame->addView(a);
    mFrame->addView(b);
    // Marking the whole frame makes the next idle draw both views, so each count goes from 0 to 1
    // and gives the later checks a known start.
    mFrame->setDirty(true);
    mFrame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    mFrame->idle();  // nothing changed
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 1);
    // Only b is marked. The views do not overlap (x 0 to 20 and 30 to 50), so painting b again
    // gives no reason to paint a, whose count stays at 1.
    b->setDirty(true);
    mFrame->idle();
    EXPECT_EQ(a->draws, 1);
    EXPECT_EQ(b->draws, 2);
    // A removed view's place shows the background again at the next idle.
    mFrame->removeView(b, true);
    // Removing the view paints nothing by itself; its old pixels stay until idle runs.
    EXPECT_EQ(mHost->getPixel(40, 10), kBlue);
    mFrame->idle();
    EXPECT_EQ(mHost->getPixel(40, 10), kGrey);
}

TEST_F(FrameTest, TheFrameOutlivesItsHostWindow) {
    mFrame->addView(new CProbeView(CRect(0, 0, 10, 10), kRed));
    // The host goes first, the reverse of the usual order. The frame must notice this, answer null
    // for its host and still have an image to draw into.
    mHost.reset();
    EXPECT_EQ(mFrame->getHostWindow(), nullptr);
    mFrame->draw();
    // The pixel is asked of the frame because there is no host left to ask.
    EXPECT_EQ(mFrame->getPixel(5, 5), kRed);
}

TEST_F(FrameTest, SavesThePicture) {
    mFrame->draw();
    const std::string path = ::testing::TempDir() + "kelvo-frame.png";
    ASSERT_TRUE(mHost->savePNG(path.c_str()));
    CBitmap* saved = nullptr;
    {
        // Cairo reads the file back, so the check does not rest on the toolkit's own loading. The
        // surface is destroyed while the bitmap is still in use, so the bitmap must not depend on
        // this reference.
        cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
        saved = new CBitmap(surface);
        cairo_surface_destroy(surface);
    }
    EXPECT_EQ(saved->getWidth(), 60);
    EXPECT_EQ(saved->getHeight(), 40);
    saved->forget();
    std::remove(path.c_str());
}

TEST_F(FrameTest, KickButtonIsOnWhileHeldAndReportsOnRelease) {
    RecordingListener listener;
    // The first colour is the image for value 0 and the second the one for value 1.
    CBitmap* strip = makeStrip(20, 10, {kRed, kBlue});
    auto* kick = new CKickButton(CRect(0, 0, 20, 10), &listener, 7, 10, strip);
    mFrame->addView(kick);
    mFrame->draw();
    EXPECT_EQ(mHost->getPixel(5, 5), kRed);

    mHost->mouseDown(CPoint(5, 5), kLButton);
    EXPECT_EQ(kick->getValue(), 1.f);
    mFrame->idle();
    EXPECT_EQ(mHost->getPixel(5, 5), kBlue);  // pressed image
    mHost->mouseUp(CPoint(5, 5), 0);
    // One press gives two calls, 1 and then 0, so a listener sees a whole pulse and is left with
    // the value 0.
    ASSERT_EQ(listener.calls.size(), 2u);
    EXPECT_EQ(listener.calls[0].value, 1.f);
    EXPECT_EQ(listener.calls[1].value, 0.f);
    EXPECT_EQ(listener.calls[0].tag, 7);

    // Released beside the button: only the 0.
    listener.calls.clear();
    mHost->mouseDown(CPoint(5, 5), kLButton);
    mHost->mouseMoved(CPoint(40, 30), kLButton);
    // The button still owns the press, but its value falls to 0 as soon as the pointer leaves it.
    // That is why the release has no 1 to report.
    EXPECT_EQ(kick->getValue(), 0.f);
    mHost->mouseUp(CPoint(40, 30), 0);
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].value, 0.f);

    // A right click is not the button's.
    listener.calls.clear();
    mHost->click(CPoint(5, 5), kRButton);
    EXPECT_TRUE(listener.calls.empty());
    // The button is still in the frame and is deleted only in TearDown, so it must hold the bitmap
    // itself by now.
    strip->forget();
}

TEST_F(FrameTest, OnOffButtonTogglesAndShowsItsHalves) {
    RecordingListener listener;
    CBitmap* halves = makeStrip(20, 10, {kRed, kBlue});
    // No image height is passed, unlike for CKickButton: the bitmap is taken as two halves, off
    // first and on second.
    auto* button = new COnOffButton(CRect(0, 0, 20, 10), &listener, 4, halves);
    mFrame->addView(button);
    mFrame->draw();
    EXPECT_EQ(mHost->getPixel(5, 5), kRed);
    mHost->click(CPoint(5, 5));
    // A whole click, press and release, makes one call here, where the kick button makes two.
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].value, 1.f);
    mFrame->idle();
    EXPECT_EQ(mHost->getPixel(5, 5), kBlue);
    mHost->click(CPoint(5, 5));
    EXPECT_EQ(button->getValue(), 0.f);
    mFrame->idle();
    EXPECT_EQ(mHost->getPixel(5, 5), kRed);
    halves->forget();
}

TEST_F(FrameTest, MovieBitmapShowsTheFrameOfItsValue) {
    CBitmap* strip = makeStrip(10, 10, {kRed, kGreen, kBlue});
    auto* movie = new CMovieBitmap(CRect(0, 0, 10, 10), nullptr, 0, 3, 10, strip);
    mFrame->addView(movie);
    // With three images, 0.8 must show the last one. Cutting 0.8 * 2 = 1.6 down to 1 would show
    // green, so this case tells the right choice from that one. 2 is above the range and stays on
    // the last image instead of running past the strip.
    const std::pair<float, CColor> cases[] = {{0.f, kRed}, {0.5f, kGreen}, {1.f, kBlue},
                                              {0.8f, kBlue}, {2.f, kBlue}};
    for (const auto& k : cases) {
        movie->setValue(k.first);
        // The test does not call setDirty, so setValue has to mark the change for idle to paint
        // it.
        mFrame->idle();
        EXPECT_EQ(mHost->getPixel(5, 5), k.second) << k.first;
    }
    strip->forget();
}

TEST_F(FrameTest, TextEditTakesTypedTextAndCommitsOnReturn) {
    RecordingListener listener;
    auto* edit = new CTextEdit(CRect(0, 0, 40, 12), &listener, 10, "12");
    auto* other = new CProbeView(CRect(0, 20, 60, 40), kRed);
    mFrame->addView(edit);
    mFrame->addView(other);
    // getText(char*) is given no length, so the buffer must have the full kMaxText size.
    char text[CTextEdit::kMaxText];

    mHost->click(CPoint(5, 5));
    EXPECT_EQ(mFrame->getFocusView(), edit);
    mHost->typeText("x");
    mHost->keyDown(kKeyEscape);  // thrown away
    EXPECT_STREQ(edit->getText(), "12");
    EXPECT_TRUE(listener.calls.empty());

    mHost->click(CPoint(5, 5));
    // The new edit starts from the committed "12" with the caret at its end: Backspace leaves "1"
    // and the 5 makes "15".
    mHost->keyDown(kKeyBackspace);
    mHost->typeText("5");
    mHost->keyDown(kKeyReturn);
    edit->getText(text);
    EXPECT_STREQ(text, "15");
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].tag, 10);
    // Return ends the edit as well as committing it, so the frame has no focus view afterwards.
    EXPECT_EQ(mFrame->getFocusView(), nullptr);

    // A click elsewhere commits as Return does.
    mHost->click(CPoint(5, 5));
    mHost->typeText("0");
    // The point lies in the probe view, which takes the press, and the open edit must still be
    // committed: "15" and the typed 0 give "150" and the second call.
    mHost->click(CPoint(30, 30));
    EXPECT_STREQ(edit->getText(), "150");
    EXPECT_EQ(listener.calls.size(), 2u);

    // Typing beyond 255 characters keeps the first 255.
    mHost->click(CPoint(5, 5));
    // Three characters are there already, so 252 of the 300 sevens fit and the other 48 are
    // dropped.
    mHost->typeText(std::string(300, '7').c_str());
    mHost->keyDown(kKeyReturn);
    EXPECT_EQ(std::string(edit->getText()), std::string("150") + std::string(252, '7'));
    // The same limit holds for text set by the program: 400 characters are cut to 255.
    edit->setText(std::string(400, 'a').c_str());
    EXPECT_EQ(std::string(edit->getText()).size(), 255u);
}

namespace {

// A menu as the editors build it: a pop-up at a point, check marks, disabled entries and
// separators.
COptionMenu* makeMenu(CControlListener* listener) {
    // The rectangle has no size; its corner (10, 12) is the point where the menu opens. The caller
    // owns the menu until it hands it to a frame.
    auto* menu = new COptionMenu(CRect(10, 12, 10, 12), listener, 2, nullptr, nullptr,
                                 kPopupStyle | kMultipleCheckStyle);
    // The calls below give the entries their indexes in order: 0 is disabled, 1 and 4 are
    // separators, and only 2 and 3 can be chosen. The tests use these numbers directly, so a new
    // entry must go at the end or the numbers must change with it.
    menu->addEntry("Select Your MIDI Input", COptionMenu::kDisabled);
    menu->addEntry("-");
    menu->addEntry("None");
    menu->addEntry("Port A");
    menu->addEntry("Gap", COptionMenu::kSeparator);
    return menu;
}

}  // namespace

TEST_F(FrameTest, OptionMenuEntriesAndCheckMarks) {
    std::unique_ptr<COptionMenu> menu(makeMenu(nullptr));
    ASSERT_EQ(menu->getNbEntries(), 5);
    EXPECT_EQ(menu->getEntryFlags(0), COptionMenu::kDisabled);
    EXPECT_EQ(menu->getEntryFlags(1), COptionMenu::kSeparator);  // "-" is a separator
    EXPECT_FALSE(menu->isSelectableEntry(0));
    EXPECT_FALSE(menu->isSelectableEntry(1));
    EXPECT_TRUE(menu->isSelectableEntry(3));
    EXPECT_FALSE(menu->isSelectableEntry(4));
    // 5 is one past the last entry, and the answer is a plain false.
    EXPECT_FALSE(menu->isSelectableEntry(5));
    menu->checkEntry(3, true);
    // Takes the mark off entry 3 before setting it on 2, while checkEntry(4) afterwards adds a
    // mark and leaves 2 alone. Entry 4 also shows that a separator can carry a mark.
    menu->checkEntryAlone(2);
    menu->checkEntry(4, true);
    EXPECT_FALSE(menu->isCheckedEntry(3));
    EXPECT_TRUE(menu->isCheckedEntry(2));
    EXPECT_TRUE(menu->isCheckedEntry(4));
    menu->checkEntryAlone(-1);  // out of range: no mark at all
    for (long i = 0; i < 5; ++i) EXPECT_FALSE(menu->isCheckedEntry(i));
    // Marks are not choices: before a menu has been shown the last result is -1.
    EXPECT_EQ(menu->getLastResult(), -1);
}

TEST_F(FrameTest, OptionMenuChoiceTellsTheListenerADismissalDoesNot) {
    RecordingListener listener;
    COptionMenu* menu = makeMenu(&listener);
    mFrame->addView(menu);
    // driverAnswer is the index picked in place of a user, lastResult what the menu must remember,
    // and calls how often the listener must be told.
    struct Case {
        long driverAnswer;
        long lastResult;
        size_t calls;
    };
    // Disabled entries, separators and indexes out of range cannot be chosen.
    const Case cases[] = {{3, 3, 1}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}, {4, -1, 0}, {9, -1, 0}};
    // One menu serves all cases. The -1 expected right after the choice of 3 therefore also shows
    // that an old result does not survive a dismissal.
    for (const Case& k : cases) {
        listener.calls.clear();
        CPoint shownAt;
        bool openWhileShown = false;
        // The driver stands in for the user and is called while the menu is open. It holds locals
        // of this round by reference, so each round sets a new one before opening the menu.
        mHost->setPopupMenuDriver([&](const COptionMenu& shown, const CPoint& where) {
            shownAt = where;
            openWhileShown = mHost->isPopupMenuOpen() && &shown == menu;
            return k.driverAnswer;
        });
        // Returns only when the menu is closed again, so the results can be checked on the next
        // lines.
        menu->takeFocus();
        EXPECT_TRUE(openWhileShown);
        EXPECT_FALSE(mHost->isPopupMenuOpen());
        EXPECT_EQ(shownAt, CPoint(10, 12));
        EXPECT_EQ(menu->getLastResult(), k.lastResult) << k.driverAnswer;
        // Must stop the test on a mismatch, since the value of the first call is read below.
        ASSERT_EQ(listener.calls.size(), k.calls) << k.driverAnswer;
        if (k.calls) {
            // The control's value is the index of the chosen entry.
            EXPECT_EQ(listener.calls[0].value, 3.f);
        }
    }
    menu->looseFocus();
    EXPECT_TRUE(mFrame->removeView(menu, true));
}

TEST_F(FrameTest, OptionMenuWithoutADriverOrWindowIsDismissed) {
    RecordingListener listener;
    std::unique_ptr<COptionMenu> loose(makeMenu(&listener));
    loose->takeFocus();  // in no frame
    COptionMenu* menu = makeMenu(&listener);
    mFrame->addView(menu);
    // The menu has a frame and a window this time, but no driver is set, so it must come back
    // without a choice instead of waiting for one.
    menu->takeFocus();  // headless, nobody to choose
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(menu->getLastResult(), -1);
}

TEST_F(FrameTest, PluginEditorAdapter) {
    // Reaches the members a real editor would fill in itself. ERect lists top, left, bottom,
    // right, so {0, 0, 40, 60} is 60 wide and 40 high.
    struct Editor : PluginGUIEditor {
        explicit Editor(void* plugin) : PluginGUIEditor(plugin) {
            rect = ERect{0, 0, 40, 60};
        }
        void setFrame(CFrame* f) { frame = f; }
    };
    // Only its address matters: getEffect must hand back the same pointer.
    int plugin = 0;
    Editor editor(&plugin);
    ERect* r = nullptr;
    ASSERT_TRUE(editor.getRect(&r));
    EXPECT_EQ(r->right, 60);
    EXPECT_EQ(r->bottom, 40);
    EXPECT_EQ(editor.getEffect(), &plugin);
    EXPECT_EQ(editor.open(mHost->getWindow()), 1);
    EXPECT_EQ(editor.getSystemWindow(), mHost->getWindow());
    auto* view = new CProbeView(CRect(0, 0, 10, 10), kRed);
    mFrame->addView(view);
    editor.setFrame(mFrame);
    editor.idle();  // the frame's idle: the new view's place is drawn
    EXPECT_EQ(view->draws, 1);
    // The part covers a corner of the 10 x 10 view, so the view is drawn again at once, without an
    // idle.
    ERect part{0, 0, 5, 5};
    editor.draw(&part);
    EXPECT_EQ(view->draws, 2);
    // The frame belongs to the fixture, so the editor gives it up before it is closed and
    // destroyed.
    editor.setFrame(nullptr);
    editor.close();
    EXPECT_EQ(editor.getSystemWindow(), nullptr);
}
