// Geometry, bitmaps, the draw context and text, checked as pixels of a frame's image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "GuiTestFixtures.h"
#include "gui/CDrawContext.h"
#include "gui/CFontDesc.h"
#include "gui/CHostWindow.h"

using namespace GuiTest;

namespace {

// A view that draws with a function of the test's.
template <class Draw>
class CDrawingView : public CView {
public:
    // Holds its own copy of the callable, so the closure passed in may be a temporary. Anything it
    // captures by reference must still live whenever the view is drawn.
    CDrawingView(const CRect& size, Draw drawer) : CView(size), mDrawer(drawer) {}
    void draw(CDrawContext* context) override {
        mDrawer(context);
        // This override replaces the base class's draw, so it clears the dirty flag itself.
        setDirty(false);
    }

private:
    Draw mDrawer;
};

// Deduces the closure's type, which cannot be written out, so that a test can pass a lambda
// straight in.
template <class Draw>
CView* drawingView(const CRect& size, Draw drawer) {
    return new CDrawingView<Draw>(size, drawer);
}

// A 40 x 30 frame on a grey background.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        mBackground = makeSolid(40, 30, kGrey);
        mFrame = new CFrame(CRect(0, 0, 40, 30), nullptr, nullptr);
        mFrame->setBackground(mBackground);
    }
    void TearDown() override {
        // The frame goes first, while the fixture's own reference still keeps the background
        // alive. That reference, held since makeSolid, is given up only afterwards.
        delete mFrame;
        mBackground->forget();
    }
    // Adds a view covering size and draws the frame at once, so pixels can be read as soon as this
    // returns. The view stays in the frame after the call, so a second call would add another one
    // beside it.
    template <class Draw>
    void drawWith(Draw drawer, const CRect& size = CRect(0, 0, 40, 30)) {
        mFrame->addView(drawingView(size, drawer));
        mFrame->draw();
    }

    CBitmap* mBackground = nullptr;
    CFrame* mFrame = nullptr;
};

}  // namespace

TEST(RectTest, EdgesAndIntersections) {
    const CRect r(10, 20, 30, 25);
    EXPECT_EQ(r.width(), 20);
    EXPECT_EQ(r.height(), 5);
    EXPECT_TRUE(r.pointInside(CPoint(10, 20)));
    EXPECT_FALSE(r.pointInside(CPoint(30, 22)));  // right and bottom lie outside
    EXPECT_FALSE(r.pointInside(CPoint(15, 25)));
    // The larger of the left and top edges and the smaller of the right and bottom ones: left
    // max(10, 25) = 25, top max(20, 0) = 20, right min(30, 100) = 30, bottom min(25, 21) = 21.
    EXPECT_EQ(r.intersect(CRect(25, 0, 100, 21)), CRect(25, 20, 30, 21));
    EXPECT_TRUE(r.intersect(CRect(40, 40, 50, 50)).isEmpty());
    EXPECT_FALSE(r.rectOverlap(CRect(30, 20, 40, 25)));  // touching is not overlapping
    CRect moved(r);
    moved.moveTo(0, 0);
    // Moving keeps the size, 20 by 5, and shifts right and bottom along with the corner.
    EXPECT_EQ(moved, CRect(0, 0, 20, 5));
}

TEST_F(DrawingTest, FillAndFrameCoverExactlyTheRectangle) {
    drawWith([](CDrawContext* c) {
        c->setFillColor(kBlue);
        c->fillRect(CRect(2, 2, 12, 8));
        c->setFrameColor(kRed);
        c->setLineWidth(1);
        c->drawRect(CRect(20, 2, 30, 8));
    });
    const ColorStats fill = findColor(*mFrame, CRect(0, 0, 40, 30), kBlue);
    // 10 columns by 6 rows, as the right and bottom edges are left out.
    EXPECT_EQ(fill.count, 60);
    EXPECT_EQ(fill.box, CRect(2, 2, 12, 8));
    const ColorStats outline = findColor(*mFrame, CRect(0, 0, 40, 30), kRed);
    EXPECT_EQ(outline.box, CRect(20, 2, 30, 8));
    // Two full rows of 10, then the 4 rows between them on each side, so that no corner is counted
    // twice: 28 pixels.
    EXPECT_EQ(outline.count, 2 * 10 + 2 * 4);  // the inside stays grey
    EXPECT_EQ(mFrame->getPixel(25, 5), kGrey);
}

TEST_F(DrawingTest, LinesCoverBothEndPoints) {
    drawWith([](CDrawContext* c) {
        c->setFrameColor(kGreen);
        c->setLineWidth(1);
        c->moveTo(CPoint(5, 10));
        c->lineTo(CPoint(5, 3));
        // Starts where the previous line ended, so the two lines share the corner pixel (5, 3).
        c->lineTo(CPoint(15, 3));
    });
    const ColorStats line = findColor(*mFrame, CRect(0, 0, 40, 30), kGreen);
    // The box's right and bottom are one past the last pixel, so end points at x = 15 and y = 10
    // give 16 and 11.
    EXPECT_EQ(line.box, CRect(5, 3, 16, 11));
    // Rows 3 to 10 make 8 pixels. The second line spans columns 5 to 15, which is 11, less the
    // shared corner.
    EXPECT_EQ(line.count, 8 + 10);
}

TEST_F(DrawingTest, ClipLimitsDrawingAndCanBeRestored) {
    drawWith([](CDrawContext* c) {
        CRect old;
        // Saved before the clip is narrowed, so that the view's own clip can be put back below.
        c->getClipRect(old);
        c->setClipRect(CRect(0, 0, 5, 5));
        c->setFillColor(kBlue);
        c->fillRect(CRect(0, 0, 40, 30));
        c->setClipRect(old);
        c->setFillColor(kRed);
        c->fillRect(CRect(35, 25, 40, 30));
    });
    EXPECT_EQ(findColor(*mFrame, CRect(0, 0, 40, 30), kBlue).box, CRect(0, 0, 5, 5));
    // This pixel lies outside the narrow 5 by 5 clip, so red here shows that the old clip is in
    // force again.
    EXPECT_EQ(mFrame->getPixel(36, 26), kRed);
}

TEST_F(DrawingTest, ViewsCannotDrawOutsideTheirRectangle) {
    drawWith(
        [](CDrawContext* c) {
            c->setFillColor(kBlue);
            c->fillRect(CRect(0, 0, 40, 30));
        },
        CRect(10, 10, 20, 20));
    EXPECT_EQ(findColor(*mFrame, CRect(0, 0, 40, 30), kBlue).box, CRect(10, 10, 20, 20));
}

TEST_F(DrawingTest, BitmapDrawsFromItsOffsetAndOnlyWhereItReaches) {
    // One picture, 10 by 30: red in rows 0 to 9, green in 10 to 19, blue in 20 to 29.
    CBitmap* strip = makeStrip(10, 10, {kRed, kGreen, kBlue});
    drawWith([strip](CDrawContext* c) {
        strip->draw(c, CRect(0, 0, 10, 10), CPoint(0, 10));   // the second image
        strip->draw(c, CRect(20, 0, 35, 10), CPoint(0, 25));  // the last 5 rows of the third
    });
    EXPECT_EQ(findColor(*mFrame, CRect(0, 0, 10, 10), kGreen).count, 100);
    // The target is 15 wide and 10 high, but from row 25 the picture has only 10 columns and 5
    // rows left to give.
    EXPECT_EQ(findColor(*mFrame, CRect(20, 0, 40, 30), kBlue).box, CRect(20, 0, 30, 5));
    EXPECT_EQ(mFrame->getPixel(32, 2), kGrey);  // beside the picture: untouched
    EXPECT_EQ(mFrame->getPixel(25, 7), kGrey);  // below its end: untouched
    strip->forget();
}

TEST_F(DrawingTest, PicturesBlendByTheirOwnAlphaInBothForms) {
    CBitmap* clear = makeSolid(10, 10, CColor{0, 0, 0, 0});
    CBitmap* half = makeSolid(10, 10, CColor{255, 0, 0, 128});
    drawWith([&](CDrawContext* c) {
        clear->draw(c, CRect(0, 0, 10, 10));
        clear->drawTransparent(c, CRect(10, 0, 20, 10));
        half->draw(c, CRect(20, 0, 30, 10));
        half->drawTransparent(c, CRect(30, 0, 40, 10));
    });
    EXPECT_EQ(mFrame->getPixel(5, 5), kGrey);  // a clear picture leaves what is under it
    EXPECT_EQ(mFrame->getPixel(15, 5), kGrey);
    for (int x : {25, 35}) {
        const CColor blended = mFrame->getPixel(x, 5);
        // Alpha 128 of 255 is about 0.502, so red is 255 * 0.502 + 128 * 0.498, about 191, and
        // green is 128 * 0.498, about 64. The margin of 2 allows for rounding.
        EXPECT_NEAR(blended.red, 191, 2) << x;
        EXPECT_NEAR(blended.green, 64, 2) << x;
    }
    clear->forget();
    half->forget();
}

TEST(BitmapTest, LoadsFromTheResourceFolderAndMissingOnesAreEmpty) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("kelvo-gui-res-" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(writeStripPng(folder + "/bmp00128.png", 7, 3, {kRed, kBlue}));
    CBitmap::setResourceFolder(folder.c_str());
    EXPECT_EQ(CBitmap::getResourceFolder(), folder);

    CBitmap* present = new CBitmap("bmp00128.png");
    EXPECT_TRUE(present->isLoaded());
    EXPECT_EQ(present->getWidth(), 7);
    // Two images of 3 rows each, stacked in one file.
    EXPECT_EQ(present->getHeight(), 6);

    // A failed load still yields an object that can be asked for its size and has to be released
    // like the other.
    CBitmap* missing = new CBitmap("bmp00999.png");
    EXPECT_FALSE(missing->isLoaded());
    EXPECT_EQ(missing->getWidth(), 0);
    EXPECT_EQ(missing->getHeight(), 0);
    CFrame frame(CRect(0, 0, 8, 8), nullptr, nullptr);
    frame.setBackground(missing);  // draws nothing: the frame's black stays
    frame.draw();
    EXPECT_EQ(frame.getPixel(3, 3), kBlack);

    present->forget();
    missing->forget();
    // The override outlives this test's objects, so it is cleared before the folder it names is
    // removed. Otherwise later tests in the same process would still look there.
    CBitmap::setResourceFolder(nullptr);
    std::filesystem::remove_all(folder);
}

TEST(BitmapTest, ReferenceCounting) {
    CBitmap* bitmap = makeSolid(2, 2, kRed);
    EXPECT_EQ(bitmap->getNbReference(), 1);
    {
        CView view(CRect(0, 0, 2, 2));
        view.setBackground(bitmap);
        EXPECT_EQ(bitmap->getNbReference(), 2);
        view.setBackground(bitmap);  // the same again: no second reference
        EXPECT_EQ(bitmap->getNbReference(), 2);
    }
    // The view gave its reference back when it was destroyed at the end of the block, leaving only
    // the creator's.
    EXPECT_EQ(bitmap->getNbReference(), 1);
    bitmap->forget();
}

TEST(FontTest, CourierNewResolvesToAMetricCompatibleFace) {
    CFontDesc font("Courier New", 12);
    // The name stays as it was asked for; the face found for it is reported separately.
    EXPECT_EQ(font.getName(), "Courier New");
    EXPECT_EQ(font.getSize(), 12);
    EXPECT_EQ(font.getResolvedFamily(), "Liberation Mono");
}

TEST_F(DrawingTest, TextIsPlacedByAlignmentInsideItsRectangle) {
    CFontDesc font("Courier New", 12);
    struct Case {
        long align;
        CRect rect;
    };
    // Each alignment gets its own band of 10 rows, so the texts can be measured apart. The order
    // left, centre, right is what the indices into lefts rely on below.
    const Case cases[] = {{kLeftText, CRect(0, 0, 40, 10)},
                          {kCenterText, CRect(0, 10, 40, 20)},
                          {kRightText, CRect(0, 20, 40, 30)}};
    drawWith([&](CDrawContext* c) {
        c->setFont(&font);
        c->setFontColor(kWhite);
        for (const Case& k : cases) c->drawString("II", k.rect, k.align, false);
    });
    long lefts[3];
    for (int i = 0; i < 3; ++i) {
        const ColorStats text = findColor(*mFrame, cases[i].rect, kWhite);
        // With no white pixel found, the box would hold no position worth comparing, so the test
        // stops here.
        ASSERT_GT(text.count, 0) << i;
        lefts[i] = text.box.left;
        // Without antialiasing only the font colour and the background appear.
        for (long y = cases[i].rect.top; y < cases[i].rect.bottom; ++y)
            for (long x = 0; x < 40; ++x) {
                const CColor p = mFrame->getPixel(x, y);
                ASSERT_TRUE(p == kWhite || p == kGrey) << x << "," << y;
            }
    }
    // Courier New's letters are 0.6 em wide, so at 12 pixels per em "II" takes about 14.4 of the
    // 40 columns. It then starts near 0, 12.8 or 25.6, plus the small gap before the glyph, and
    // the bounds leave room around those values.
    EXPECT_LT(lefts[0], 6);
    EXPECT_GT(lefts[1], 10);
    EXPECT_GT(lefts[2], lefts[1]);
}
