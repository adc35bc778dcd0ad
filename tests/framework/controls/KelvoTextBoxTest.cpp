// The text box: its initial text, redraw only on a new text, and every style rule of its
// drawing, checked as pixels.
#include <string>

#include "CKelvoTextBox.h"
#include "ControlsTestSupport.h"
#include "gui/CFontDesc.h"

using namespace ControlsTest;

namespace {

constexpr CColor kBack = kCyan;
constexpr CColor kFrameColor = kRed;
constexpr CColor kFont = kYellow;
constexpr CColor kShadow = kMagenta;
const CRect kBox(10, 10, 70, 26);

class TextBoxTest : public ControlFrameTest {
protected:
    void SetUp() override {
        ControlFrameTest::SetUp();
        mBitmap = makeSolid(100, 40, kBlue);
    }
    void TearDown() override {
        ControlFrameTest::TearDown();
        mBitmap->forget();
    }
    // A box as the editors set theirs up, in the test's colours, without antialiasing so
    // that the text has exactly the font colour.
    template <class Box = CKelvoTextBox>
    Box* makeBox(long style, bool withBitmap, bool transparent) {
        CPoint offset(kBox.left, kBox.top);
        auto* box = new Box(kBox, nullptr, 11, &offset, withBitmap ? mBitmap : nullptr, style);
        box->setBackColor(kBack);
        box->setFontColor(kFont);
        box->setFrameColor(kFrameColor);
        box->setShadowColor(kShadow);
        box->setFont(&mFont);
        box->setHoriAlign(kLeftText);
        box->setAntialias(false);
        box->setTextTransparency(transparent);
        return box;
    }
    ColorStats inBox(const CColor& color) const { return findColor(*mFrame, kBox, color); }

    CBitmap* mBitmap = nullptr;
    CFontDesc mFont{"Courier New", 12};
};

}  // namespace

TEST_F(TextBoxTest, ANewBoxShowsASpaceThatDrawsNothingVisible) {
    CKelvoTextBox* box = show(makeBox(0, false, true));
    EXPECT_STREQ(box->getText(), " ");
    EXPECT_EQ(inBox(kGrey).count, kBox.width() * kBox.height());
}

TEST_F(TextBoxTest, TheSameTextAgainCausesNoRedraw) {
    auto* box = show(makeBox<Counted<CKelvoTextBox>>(0, false, false));
    const int before = box->draws;
    box->setText("SYNC");
    mFrame->idle();
    box->setText("SYNC");
    EXPECT_FALSE(box->isDirty());
    mFrame->idle();
    EXPECT_EQ(box->draws, before + 1);
    EXPECT_STREQ(box->getText(), "SYNC");
    EXPECT_GT(inBox(kFont).count, 0);
    box->setText("SYN");  // a prefix is a different text
    EXPECT_TRUE(box->isDirty());
}

TEST_F(TextBoxTest, ALongTextIsCutAt255Characters) {
    CKelvoTextBox* box = makeBox(0, false, false);
    box->setText(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(box->getText()), std::string(255, 'x'));
    box->setDirty(false);
    box->setText(std::string(280, 'x').c_str());  // cuts to the same text: no redraw
    EXPECT_FALSE(box->isDirty());
    delete box;
}

namespace {

struct StyleCase {
    const char* name;
    long style;
    bool withBitmap;
    bool transparent;
    CColor inside;  // a pixel well inside the box, away from the text
    CColor edge;    // the box's top-left pixel
    bool text;
    bool shadow;
};

class TextBoxStyleTest : public TextBoxTest, public ::testing::WithParamInterface<StyleCase> {};

}  // namespace

TEST_P(TextBoxStyleTest, DrawsWhatTheStyleAsksFor) {
    const StyleCase& k = GetParam();
    CKelvoTextBox* box = makeBox(k.style, k.withBitmap, k.transparent);
    box->setText("HH");
    show(box);
    EXPECT_EQ(at(kBox.right - 3, kBox.bottom - 3), k.inside);
    EXPECT_EQ(at(kBox.left, kBox.top), k.edge);
    const ColorStats text = inBox(kFont);
    const ColorStats shadow = findColor(*mFrame, CRect(0, 0, 100, 40), kShadow);
    EXPECT_EQ(text.count > 0, k.text);
    EXPECT_EQ(shadow.count > 0, k.shadow);
    if (k.text && k.shadow) {
        // The shadow is the text moved one pixel right and down (the text covers part of it).
        EXPECT_EQ(shadow.box.right, text.box.right + 1);
        EXPECT_EQ(shadow.box.bottom, text.box.bottom + 1);
    }
    EXPECT_FALSE(box->isDirty());
}

INSTANTIATE_TEST_SUITE_P(
    Styles, TextBoxStyleTest,
    ::testing::Values(
        StyleCase{"Plain", 0, false, false, kBack, kFrameColor, true, false},
        StyleCase{"Bitmap", 0, true, false, kBlue, kBlue, true, false},
        StyleCase{"TransparentWithoutBitmap", 0, false, true, kGrey, kGrey, true, false},
        StyleCase{"NoDraw", kNoDrawStyle, true, false, kGrey, kGrey, false, false},
        StyleCase{"NoDrawWithoutBitmap", kNoDrawStyle, false, false, kGrey, kGrey, false, false},
        StyleCase{"NoText", kNoTextStyle, false, false, kBack, kFrameColor, false, false},
        StyleCase{"NoTextWithBitmap", kNoTextStyle, true, false, kBlue, kBlue, false, false},
        StyleCase{"Shadow", kShadowText, false, false, kBack, kFrameColor, true, true},
        StyleCase{"NoFrame", kNoFrame, false, false, kBack, kBack, true, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(TextBoxTest, ThreeDimensionalEdges) {
    struct Case {
        long style;
        bool withBitmap;
        CColor left;   // column left, below the first row
        CColor top;    // row top + 1
        CColor right;  // column right - 1, below the first row
        CColor firstRow;
    };
    // Lines start one row down and end one column in; sunken boxes have the back colour at
    // the top and left, raised ones the frame colour; neither is framed.
    const Case cases[] = {
        {k3DIn, false, kBack, kBack, kFrameColor, kBack},
        {k3DOut, false, kFrameColor, kFrameColor, kBack, kBack},
        {k3DIn, true, kBack, kBack, kFrameColor, kBlue},
        {k3DOut, true, kFrameColor, kFrameColor, kBack, kBlue},
    };
    for (const Case& k : cases) {
        CKelvoTextBox* box = makeBox(k.style | kNoTextStyle, k.withBitmap, false);
        show(box);
        const std::string label = std::to_string(k.style) + (k.withBitmap ? " bitmap" : "");
        EXPECT_EQ(at(kBox.left, kBox.top + 5), k.left) << label;
        EXPECT_EQ(at(kBox.left + 20, kBox.top + 1), k.top) << label;
        EXPECT_EQ(at(kBox.right - 1, kBox.top + 5), k.right) << label;
        EXPECT_EQ(at(kBox.left + 20, kBox.top), k.firstRow) << label;
        mFrame->removeView(box, true);
    }
}
