// The movie bitmap, the kick and on/off buttons and their skins, the class names and copies
// of the whole control set, and the menu listener's defaults.
#include <string>

#include "CKelvoKickButton.h"
#include "CKelvoMenuListener.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoOnOffButton.h"
#include "CKelvoTextBox.h"
#include "ControlsTestSupport.h"

using namespace ControlsTest;

namespace {

// Image i of the strip has colour kFrames[i] and starts at row 10 * i, so the colour of one pixel
// tells which image was drawn.
const std::vector<CColor> kFrames = {kRed, kGreen, kBlue, kYellow, kMagenta};
const CRect kSpot(10, 10, 30, 20);  // every control here: 20 x 10 at (10, 10)
// Used both as x and as y: (15, 15) lies inside kSpot, which covers x 10 to 30 and y 10 to 20.
constexpr long kMid = 15;

class SkinTest : public ControlFrameTest {
protected:
    void SetUp() override {
        ControlFrameTest::SetUp();
        mStrip = makeStrip(20, 10, kFrames);        // five stacked images
        mOther = makeStrip(20, 10, {kCyan, kWhite});
        mSolid = makeSolid(20, 10, kBlack);
    }
    // The base class deletes the frame first, because controls left in it may still point to these
    // bitmaps. The three references taken in SetUp are dropped only after that.
    void TearDown() override {
        ControlFrameTest::TearDown();
        mStrip->forget();
        mOther->forget();
        mSolid->forget();
    }
    // Reads (20, 15), the middle of kSpot. It returns what was last painted, so a test must draw
    // or call idle() after a change before asking.
    CColor shown() const { return at(kMid + 5, kMid); }

    CBitmap* mStrip = nullptr;
    CBitmap* mOther = nullptr;
    CBitmap* mSolid = nullptr;
};

}  // namespace

// ----- movie bitmap -----

TEST_F(SkinTest, MovieBitmapRoundsValuesToFramesHalvesUp) {
    struct Case {
        long frames;
        float value;
        long frame;
        float valueAfter;
    };
    // The frame is value * (frames - 1), rounded with halves up: with 3 frames 0.25 gives 0.5 and
    // so frame 1, 0.75 gives 1.5 and so frame 2; with 5 frames 0.125 gives 0.5 and so frame 1. Too
    // large a value is itself cut to 1, but -1 stays -1 and merely shows frame 0.
    const Case cases[] = {
        {3, 0.f, 0, 0.f},     {3, 0.25f, 1, 0.25f}, {3, 0.5f, 1, 0.5f}, {3, 0.75f, 2, 0.75f},
        {3, 1.f, 2, 1.f},     {3, 5.f, 2, 1.f},     {3, -1.f, 0, -1.f}, {5, 0.75f, 3, 0.75f},
        {5, 0.125f, 1, 0.125f}, {5, 1.f, 4, 1.f},   {1, 1.f, 0, 1.f},
    };
    for (const Case& k : cases) {
        auto* movie = new CKelvoMovieBitmap(kSpot, nullptr, 7, k.frames, 10, mStrip);
        movie->setValue(k.value);
        show(movie);
        const std::string label = std::to_string(k.frames) + " frames at " + std::to_string(k.value);
        EXPECT_EQ(shown(), kFrames[static_cast<size_t>(k.frame)]) << label;
        EXPECT_EQ(movie->getValue(), k.valueAfter) << label;
        EXPECT_EQ(movie->getFrameIndex(), k.frame) << label;
        // Every case uses the same spot, so the control is removed and destroyed before the next
        // one is shown there.
        mFrame->removeView(movie, true);
    }
}

TEST_F(SkinTest, MovieBitmapDrawsFromItsOffsetAndTransparently) {
    // The offset starts at row 20, the blue image. Value 1 of two frames adds one height of 10,
    // which makes row 30, the yellow image.
    auto* movie = new CKelvoMovieBitmap(kSpot, nullptr, 7, 2, 10, mStrip, CPoint(0, 20));
    movie->setValue(1.f);
    show(movie);
    EXPECT_EQ(shown(), kYellow);  // offset image 2, plus one image
    CBitmap* clear = makeSolid(20, 10, CColor{0, 0, 0, 0});
    // A bitmap with alpha 0 everywhere, drawn with transparency on, must leave the grey background
    // as it was. The control stands at x 50, clear of the first one.
    auto* glass = new CKelvoMovieBitmap(CRect(50, 10, 70, 20), nullptr, 8, 1, 10, clear);
    glass->setTransparency(true);
    show(glass);
    EXPECT_EQ(at(60, 15), kGrey);
    clear->forget();
}

namespace {

// One click on a three-frame movie bitmap: the state before it, the buttons held, and the number
// of listener calls and the value expected after it.
struct ClickCase {
    const char* name;
    float shownValue;    // drawn before the click
    float pendingValue;  // set after drawing (negative: none)
    long buttons;
    bool rightAsLeft;
    size_t calls;
    float valueAfter;
};

// SkinTest is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class MovieClickTest : public SkinTest, public ::testing::WithParamInterface<ClickCase> {};

}  // namespace

TEST_P(MovieClickTest, ClicksTellTheListener) {
    const ClickCase& k = GetParam();
    RecordingListener listener;
    auto* movie = new CKelvoMovieBitmap(kSpot, &listener, 6, 3, 10, mStrip, CPoint(0, 0),
                                        k.rightAsLeft);
    movie->setValue(k.shownValue);
    show(movie);
    // Set without a redraw, so that the control's value and the value it last painted differ when
    // the click arrives.
    if (k.pendingValue >= 0.f) movie->setValue(k.pendingValue);
    CPoint where(kMid, kMid);
    // Down, move and up report the event as handled and editing starts and ends in every case,
    // even for the right button that is otherwise ignored. Only the listener calls and the value
    // tell the cases apart.
    EXPECT_EQ(movie->onMouseDown(where, k.buttons), kMouseEventHandled);
    EXPECT_TRUE(movie->isEditing());
    EXPECT_EQ(movie->onMouseMoved(where, k.buttons), kMouseEventHandled);
    EXPECT_EQ(movie->onMouseUp(where, 0), kMouseEventHandled);
    EXPECT_FALSE(movie->isEditing());
    EXPECT_EQ(listener.values.size(), k.calls);
    for (float value : listener.values) EXPECT_EQ(value, k.valueAfter);
    EXPECT_EQ(movie->getValue(), k.valueAfter);
}

// A plain click calls the listener although the value stays at 0.5. A control-click with the left
// button resets to 0 and calls only if that differs from the value last drawn: drawn at 0, set to
// 0.5 unseen and reset to 0, it is silent. A right button taken as left never resets, even with
// control held.
INSTANTIATE_TEST_SUITE_P(
    Clicks, MovieClickTest,
    ::testing::Values(
        ClickCase{"ControlLeftResets", 0.5f, -1.f, kLButton | kControl, false, 1, 0.f},
        ClickCase{"ControlLeftOnZeroIsSilent", 0.f, -1.f, kLButton | kControl, false, 0, 0.f},
        ClickCase{"ControlLeftOnUndrawnChangeBackToZeroIsSilent", 0.f, 0.5f, kLButton | kControl,
                  false, 0, 0.f},
        ClickCase{"Left", 0.5f, -1.f, kLButton, false, 1, 0.5f},
        ClickCase{"RightIgnored", 0.5f, -1.f, kRButton, false, 0, 0.5f},
        ClickCase{"RightAsLeft", 0.5f, -1.f, kRButton, true, 1, 0.5f},
        ClickCase{"ControlRightAsLeftDoesNotReset", 0.5f, -1.f, kRButton | kControl, true, 1,
                  0.5f}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(SkinTest, MovieBitmapTakesClicksThroughTheFrame) {
    RecordingListener listener;
    auto* movie = new CKelvoMovieBitmap(kSpot, &listener, 6, 3, 10, mStrip);
    show(movie);
    mHost->mouseDown(CPoint(kMid, kMid), kLButton);
    EXPECT_TRUE(movie->isEditing());
    mHost->mouseUp(CPoint(kMid, kMid), 0);
    EXPECT_FALSE(movie->isEditing());
    EXPECT_EQ(listener.values.size(), 1u);
    // With the mouse disabled a full click adds no call, so the count stays at the one from the
    // first click.
    movie->setMouseEnabled(false);
    mHost->click(CPoint(kMid, kMid));
    EXPECT_EQ(listener.values.size(), 1u);
}

// ----- kick button -----

TEST_F(SkinTest, KickButtonPressedImageIsTheCurrentSkinsImageHeightBelow) {
    struct Case {
        long imageHeight;
        CColor released;
        CColor pressed;
    };
    // The pressed image starts imageHeight rows below the released one at row 0: 10 reaches green,
    // 20 reaches blue, and 0 stays on red, so such a button looks the same when held.
    const Case cases[] = {{10, kRed, kGreen}, {20, kRed, kBlue}, {0, kRed, kRed}};
    for (const Case& k : cases) {
        auto* kick = new CKelvoKickButton(kSpot, nullptr, 3, k.imageHeight, mStrip);
        show(kick);
        EXPECT_EQ(shown(), k.released) << k.imageHeight;
        mHost->mouseDown(CPoint(kMid, kMid), kLButton);
        // A mouse event only marks the button for redrawing; idle() paints it, and without that
        // call the pixel would still show the previous state.
        mFrame->idle();
        EXPECT_EQ(shown(), k.pressed) << k.imageHeight;
        mHost->mouseUp(CPoint(kMid, kMid), 0);
        mFrame->idle();
        EXPECT_EQ(shown(), k.released) << k.imageHeight;
        mFrame->removeView(kick, true);
    }
}

TEST_F(SkinTest, KickButtonValueIsBoundedBeforeDrawing) {
    auto* kick = new CKelvoKickButton(kSpot, nullptr, 3, 10, mStrip);
    // Drawn unbounded, 3 would mean 3 * 10 = row 30, the yellow image. Cut to 1 it is row 10, the
    // green one.
    kick->setValue(3.f);
    show(kick);
    EXPECT_EQ(kick->getValue(), 1.f);
    EXPECT_EQ(shown(), kGreen);
}

TEST_F(SkinTest, KickButtonReleaseTellsOneThenZero) {
    RecordingListener listener;
    show(new CKelvoKickButton(kSpot, &listener, 3, 10, mStrip));
    mHost->click(CPoint(kMid, kMid));
    // Comparing the whole vector fixes both the number of calls and their order: one click is a
    // pulse that ends at 0, not a toggle.
    EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f}));
}

TEST_F(SkinTest, SelectSkinSwitchesAndRestoresBitmapAndOffset) {
    // The constructor's bitmap becomes skin 0 and is shown from the start. Filling skin 2
    // afterwards must not change the picture until it is selected.
    auto* kick = new Counted<CKelvoKickButton>(kSpot, nullptr, 26, 10, mStrip);
    kick->setSkin(2, mOther, CPoint(0, 10), 0);  // the white image, same pressed and released
    show(kick);
    EXPECT_EQ(shown(), kRed);

    kick->selectSkin(2);
    EXPECT_EQ(kick->getCurrentSkin(), 2);
    EXPECT_EQ(kick->getBackground(), mOther);
    EXPECT_EQ(kick->getOffset(), CPoint(0, 10));
    mFrame->idle();
    EXPECT_EQ(shown(), kWhite);
    // The count is taken after the idle() that painted skin 2, so any further draw could only come
    // from selecting the same skin again.
    const int draws = kick->draws;
    kick->selectSkin(2);  // already shown: no redraw
    mFrame->idle();
    EXPECT_EQ(kick->draws, draws);
    mHost->mouseDown(CPoint(kMid, kMid), kLButton);  // image height 0: pressed looks the same
    mFrame->idle();
    EXPECT_EQ(shown(), kWhite);
    mHost->mouseUp(CPoint(kMid, kMid), 0);

    kick->selectSkin(0);
    EXPECT_EQ(kick->getBackground(), mStrip);
    EXPECT_EQ(kick->getOffset(), CPoint(0, 0));
    mFrame->idle();
    EXPECT_EQ(shown(), kRed);

    // A skin whose bitmap and offset are already shown becomes current without a redraw.
    kick->setSkin(1, mStrip, CPoint(0, 0), 20);
    // Clears the flag so that the check below speaks for selectSkin(1) alone. Skin 1 differs from
    // skin 0 only in image height, which is not enough for a redraw.
    kick->setDirty(false);
    kick->selectSkin(1);
    EXPECT_EQ(kick->getCurrentSkin(), 1);
    EXPECT_FALSE(kick->isDirty());
    // Indexes outside 0 to 2 change nothing.
    kick->selectSkin(3);
    kick->selectSkin(-1);
    EXPECT_EQ(kick->getCurrentSkin(), 1);
}

// Each check relies on the flag being clear beforehand: show() has just drawn the button, and the
// first two setSkin calls leave it clear. Only bitmap and offset count as a change, so a call that
// alters nothing but the height is dropped whole.
TEST_F(SkinTest, SetSkinRedrawsOnlyAChangeOfTheShownSkin) {
    auto* kick = new CKelvoKickButton(kSpot, nullptr, 3, 10, mStrip);
    show(kick);
    kick->setSkin(2, mOther, CPoint(0, 0), 0);
    EXPECT_FALSE(kick->isDirty());  // not the shown skin
    kick->setSkin(0, mStrip, CPoint(0, 0), 20);
    EXPECT_FALSE(kick->isDirty());
    EXPECT_EQ(kick->getSkin(0).imageHeight, 10);  // same bitmap and offset: the height stays
    kick->setSkin(0, mOther, CPoint(0, 0), 10);
    EXPECT_TRUE(kick->isDirty());
    EXPECT_EQ(kick->getBackground(), mStrip);  // the toolkit's background only changes on select
}

// ----- setBackground on the three skinned classes -----

namespace {

// Lets one test run over three classes through CControl pointers. skin0 casts down to the class
// that make of the same entry created, so the two must never be mixed between entries.
struct Skinned {
    const char* name;
    std::function<CControl*(CBitmap*)> make;
    std::function<CKelvoSkin(CControl*)> skin0;
};

std::vector<Skinned> skinnedKinds() {
    return {
        {"MovieBitmap",
         [](CBitmap* b) { return new CKelvoMovieBitmap(kSpot, nullptr, 1, 2, 10, b); },
         [](CControl* c) { return static_cast<CKelvoMovieBitmap*>(c)->getSkin(0); }},
        {"KickButton", [](CBitmap* b) { return new CKelvoKickButton(kSpot, nullptr, 1, 10, b); },
         [](CControl* c) { return static_cast<CKelvoKickButton*>(c)->getSkin(0); }},
        {"OnOffButton",
         [](CBitmap* b) {
             // The on/off button takes its offset by address, hence the named variable.
             CPoint offset(0, 0);
             return new CKelvoOnOffButton(kSpot, nullptr, 1, 10, b, &offset, 0);
         },
         [](CControl* c) { return static_cast<CKelvoOnOffButton*>(c)->getSkin(0); }},
    };
}

}  // namespace

TEST_F(SkinTest, SetBackgroundWritesSkinZeroAndKeepsShowingTheOldBitmap) {
    for (const Skinned& kind : skinnedKinds()) {
        CControl* control = kind.make(mStrip);
        show(control);
        EXPECT_EQ(kind.skin0(control).bitmap, mStrip) << kind.name;
        EXPECT_EQ(kind.skin0(control).imageHeight, 10) << kind.name;

        control->setBackground(mStrip);  // skin 0 holds it already, at (0, 0)
        EXPECT_FALSE(control->isDirty()) << kind.name;

        // Skin 0 takes the new bitmap with image height 0, as setBackground is given no height.
        // The control asks for a redraw, yet that redraw still paints the old strip: red, where
        // the new bitmap would give cyan.
        control->setBackground(mOther);
        EXPECT_TRUE(control->isDirty()) << kind.name;
        EXPECT_EQ(kind.skin0(control).bitmap, mOther) << kind.name;
        EXPECT_EQ(kind.skin0(control).imageHeight, 0) << kind.name;
        EXPECT_EQ(control->getBackground(), mStrip) << kind.name;
        mFrame->idle();
        EXPECT_EQ(shown(), kRed) << kind.name;
        mFrame->removeView(control, true);
    }
}

TEST_F(SkinTest, SetBackgroundWhileAnotherSkinIsShownCausesNoRedraw) {
    auto* kick = new CKelvoKickButton(kSpot, nullptr, 3, 10, mStrip);
    kick->setSkin(2, mOther, CPoint(0, 0), 0);
    show(kick);
    kick->selectSkin(2);
    // Paints skin 2 and so clears the flag that selectSkin set; otherwise the check after
    // setBackground would see the older request.
    mFrame->idle();
    kick->setBackground(mSolid);
    EXPECT_FALSE(kick->isDirty());
    kick->selectSkin(0);  // shows the new skin 0
    mFrame->idle();
    EXPECT_EQ(shown(), kBlack);
    EXPECT_EQ(kick->getOffset(), CPoint(0, 0));
}

// ----- on/off button -----

TEST_F(SkinTest, OnOffButtonKeepsItsSkinAndTheToolkitsBehaviour) {
    RecordingListener listener;
    CBitmap* halves = makeStrip(20, 10, {kRed, kBlue});
    // An offset other than (0, 0) shows that the constructor's value really reaches skin 0. Skin 1
    // was never filled and has a null bitmap.
    CPoint offset(3, 4);
    auto* button = new CKelvoOnOffButton(kSpot, &listener, 4, 10, halves, &offset, 0);
    EXPECT_EQ(button->getSkin(0).bitmap, halves);
    EXPECT_EQ(button->getSkin(0).offset, CPoint(3, 4));
    EXPECT_EQ(button->getSkin(0).imageHeight, 10);
    EXPECT_EQ(button->getSkin(1).bitmap, nullptr);
    show(button);
    EXPECT_EQ(shown(), kRed);
    mHost->click(CPoint(kMid, kMid));
    // A toggle tells the listener once per click, with the new value, unlike the kick button's
    // pair of 1 and 0.
    EXPECT_EQ(listener.values, std::vector<float>{1.f});
    mFrame->idle();
    EXPECT_EQ(shown(), kBlue);
    mHost->click(CPoint(kMid, kMid), kRButton);  // not a toggle
    EXPECT_EQ(button->getValue(), 1.f);
    halves->forget();
}

// ----- names, copies, ownership -----

TEST_F(SkinTest, EachClassKnowsItsNameAndNotItsToolkitBase) {
    CPoint origin(0, 0);
    // These views never enter a frame, so the test owns and deletes them. The order must match the
    // two name arrays below, which are read with the same index.
    std::unique_ptr<CView> views[] = {
        std::unique_ptr<CView>(new CKelvoTextBox(kSpot, nullptr, 1, &origin, nullptr, 0)),
        std::unique_ptr<CView>(new CKelvoMovieBitmap(kSpot, nullptr, 1, 2, 10, mStrip)),
        std::unique_ptr<CView>(new CKelvoKickButton(kSpot, nullptr, 1, 10, mStrip)),
        std::unique_ptr<CView>(new CKelvoOnOffButton(kSpot, nullptr, 1, 10, mStrip, &origin, 0)),
    };
    const char* own[] = {"CKelvoTextBox", "CKelvoMovieBitmap", "CKelvoKickButton",
                         "CKelvoOnOffButton"};
    const char* base[] = {"CParamDisplay", "CMovieBitmap", "CKickButton", "COnOffButton"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(views[i]->isTypeOf(own[i])) << own[i];
        EXPECT_TRUE(views[i]->isTypeOf("CControl")) << own[i];
        EXPECT_TRUE(views[i]->isTypeOf("CView")) << own[i];
        // Code that asks for the toolkit's own class name will not recognise these controls,
        // though they still answer to CControl and CView.
        EXPECT_FALSE(views[i]->isTypeOf(base[i])) << own[i];
        // Each class is also asked for the name of the next one; % 4 wraps the last round to the
        // text box. Names are compared with case, and an empty or null name is simply no match.
        EXPECT_FALSE(views[i]->isTypeOf(own[(i + 1) % 4])) << own[i];
        EXPECT_FALSE(views[i]->isTypeOf("cview")) << own[i];
        EXPECT_FALSE(views[i]->isTypeOf("")) << own[i];
        EXPECT_FALSE(views[i]->isTypeOf(nullptr)) << own[i];
    }
}

// The originals are locals and the copies belong to unique_ptrs, so all of them are gone before
// TearDown releases the bitmaps they refer to.
TEST_F(SkinTest, CopiesCarryEveryField) {
    CPoint backOffset(5, 6);
    CKelvoTextBox box(kSpot, nullptr, 15, &backOffset, mStrip, kShadowText);
    box.setText("Model 7");
    std::unique_ptr<CView> boxCopy(box.newCopy());
    // Checked with ASSERT because the static_cast below is valid only if the copy has the same
    // class as the original.
    ASSERT_TRUE(boxCopy->isTypeOf("CKelvoTextBox"));
    auto* textCopy = static_cast<CKelvoTextBox*>(boxCopy.get());
    EXPECT_STREQ(textCopy->getText(), "Model 7");
    EXPECT_EQ(textCopy->getStyle(), kShadowText);
    EXPECT_EQ(textCopy->getTag(), 15);
    EXPECT_EQ(textCopy->getBackOffset(), CPoint(5, 6));

    CKelvoMovieBitmap movie(kSpot, nullptr, 24, 2, 16, mStrip, CPoint(0, 0), true);
    // Skin 2 is filled but never selected, so the copy has to carry the skins that are not on show
    // as well.
    movie.setSkin(2, mOther, 8);
    movie.setValue(1.f);
    std::unique_ptr<CView> movieCopy(movie.newCopy());
    ASSERT_TRUE(movieCopy->isTypeOf("CKelvoMovieBitmap"));
    auto* m = static_cast<CKelvoMovieBitmap*>(movieCopy.get());
    EXPECT_TRUE(m->getRightButtonAsLeft());
    EXPECT_EQ(m->getSkin(2).bitmap, mOther);
    EXPECT_EQ(m->getSkin(2).imageHeight, 8);
    EXPECT_EQ(m->getValue(), 1.f);
    EXPECT_EQ(m->getFrameCount(), 2);

    CKelvoKickButton kick(kSpot, nullptr, 30, 16, mStrip);
    kick.setSkin(2, mOther, CPoint(0, 10), 0);
    // With skin 2 current, the copy must take over the shown bitmap and offset together with the
    // index, and still keep skin 0 to switch back to.
    kick.selectSkin(2);
    std::unique_ptr<CView> kickCopy(kick.newCopy());
    auto* k = static_cast<CKelvoKickButton*>(kickCopy.get());
    EXPECT_EQ(k->getCurrentSkin(), 2);
    EXPECT_EQ(k->getBackground(), mOther);
    EXPECT_EQ(k->getOffset(), CPoint(0, 10));
    EXPECT_EQ(k->getSkin(0).bitmap, mStrip);
    EXPECT_EQ(k->getFrame(), nullptr);
}

// Only the bitmap on show holds a reference; skins keep plain pointers. Whoever fills a skin must
// therefore keep its bitmap alive for as long as the control may select it.
TEST_F(SkinTest, ControlsReleaseOnlyTheBackgroundTheyShowNotTheirSkins) {
    const long stripReferences = mStrip->getNbReference();
    const long otherReferences = mOther->getNbReference();
    {
        CKelvoKickButton kick(kSpot, nullptr, 3, 10, mStrip);
        kick.setSkin(2, mOther, CPoint(0, 0), 0);
        EXPECT_EQ(mOther->getNbReference(), otherReferences);  // a skin only refers to it
        kick.selectSkin(2);
        EXPECT_EQ(mOther->getNbReference(), otherReferences + 1);  // now shown
        // Selecting skin 2 gave back the strip's reference, although skin 0 still names the strip.
        EXPECT_EQ(mStrip->getNbReference(), stripReferences);
    }
    // Destroying the button releases just the bitmap it showed: mOther drops from one above its
    // starting count back to it, and the strip is not released a second time.
    EXPECT_EQ(mStrip->getNbReference(), stripReferences);
    EXPECT_EQ(mOther->getNbReference(), otherReferences);
}

TEST(MenuListenerTest, DefaultOperationsDoNothing) {
    // Overrides neither operation, so both calls reach the defaults. It compiles only while the
    // listener has no pure virtual function.
    struct Plain : CKelvoMenuListener {
        virtual ~Plain() = default;
    };
    Plain listener;
    CPoint where(3, 4);
    listener.showPopupMenu(where, 6, 0);
    listener.closePopupMenu(where);
    // The point is handed to both calls and must come back unchanged.
    EXPECT_EQ(where, CPoint(3, 4));
}
