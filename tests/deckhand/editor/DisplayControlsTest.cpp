// The track-arming row and the tape clock, drawn from small digit strips made here: every
// digit image is one solid colour that names the digit and the strip, so a pixel tells which
// image was drawn where.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "CTimeDisplay.h"
#include "CTrackArmDisplay.h"
#include "gui/CBitmap.h"
#include "gui/CControlListener.h"
#include "gui/CDrawContext.h"

namespace {

// Pixels are written and read as native 32-bit ARGB words, alpha in the top byte. Cairo
// premultiplies colour by alpha, so full alpha keeps every value here exactly as written. Neither
// colour can pass for a digit: those have a blue of 0 and just one of red and green set.
constexpr uint32_t kBackgroundColour = 0xFF0000FF;  // opaque blue
constexpr uint32_t kHighlightColour = 0xFFFFFF00;   // opaque yellow

// Which strip an image came from, in the colour's red or green channel.
enum class Strip { kUnarmed, kArmed, kNormal, kWarning };

// Digit 5 gives level 140 (0x8C), so it is 0xFF8C0000 from a red strip and 0xFF008C00 from a green
// one. The unarmed and normal strips share colours, which does no harm because no control here is
// given both.
uint32_t DigitColour(Strip strip, int digit) {
    const uint32_t level = 20u * uint32_t(digit) + 40u;  // 40..220, never 0 or 255
    switch (strip) {
        case Strip::kUnarmed:
        case Strip::kNormal: return 0xFF000000u | (level << 16);  // red
        case Strip::kArmed:
        case Strip::kWarning: return 0xFF000000u | (level << 8);  // green
    }
    // Reached only for a value that is no enumerator; transparent black equals none of the digit
    // colours.
    return 0;
}
// White and mid-grey have equal red, green and blue, which no digit colour and neither background
// has, so the two separators are told apart from everything else drawn.
constexpr uint32_t kSeparatorColour = 0xFFFFFFFF;
constexpr uint32_t kWarningSeparatorColour = 0xFF808080;

// The caller owns the returned surface and has to destroy it or hand it on to a Picture.
cairo_surface_t* SolidSurface(int width, int height, uint32_t argb) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo requires a flush before its pixel memory is touched directly and a mark-dirty
    // afterwards; without the pair it may work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // The stride is in bytes and may exceed width * 4, so a row is found on the byte pointer first
    // and only then read as 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = argb;
    cairo_surface_mark_dirty(surface);
    return surface;
}

// There is no bounds check: x and y must lie inside the surface. The flush brings finished drawing
// into the memory that is read here.
uint32_t PixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

// A bitmap that the test owns (one reference, dropped at the end).
struct Picture {
    // Takes over the caller's reference to the surface and drops it at once, so a surface can be
    // made right in the constructor call. From then on the surface lives by the bitmap's own hold
    // on it.
    explicit Picture(cairo_surface_t* surface) : bitmap(new CBitmap(surface)) {
        cairo_surface_destroy(surface);
    }
    ~Picture() { bitmap->forget(); }
    // A copy would call forget() a second time for the one reference held, so copying is ruled
    // out.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    CBitmap* bitmap;
};

// Ten digit images of width x height stacked, each in its strip's colour.
cairo_surface_t* DigitStrip(Strip strip, int width, int height) {
    // Digit d fills rows d * height to (d + 1) * height - 1. With the row's height of 4, digit 7
    // is in rows 28 to 31 and the whole strip is 40 rows high.
    cairo_surface_t* surface = SolidSurface(width, 10 * height, 0);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int digit = 0; digit < 10; ++digit)
        for (int y = digit * height; y < (digit + 1) * height; ++y)
            for (int x = 0; x < width; ++x)
                reinterpret_cast<uint32_t*>(data + y * stride)[x] = DigitColour(strip, digit);
    cairo_surface_mark_dirty(surface);
    return surface;
}

// Counts notifications and ignores which control sent them, so each test needs a listener that
// serves one control.
struct RecordingListener : CControlListener {
    int calls = 0;
    void valueChanged(CControl*) override { ++calls; }
};

// --- Track-arming row --------------------------------------------------------------------

constexpr int kArmDigitWidth = 3;
// Width, height and gap are small and differ from each other, so a mix-up of two of them moves the
// sampled pixels.
constexpr int kArmDigitHeight = 4;
constexpr int kArmGap = 2;
constexpr int kRowLeft = 5;  // the row's place in the target image
constexpr int kRowTop = 2;
// The row has a margin of 8, eight numbers of 2 * 3 + 2 = 8 pixels each, and 4 pixels at the end:
// 76 wide, from x 5 to 81. Number i therefore starts at x 13 + 8 * i.
const CRect kRowRect(kRowLeft, kRowTop, kRowLeft + 8 + 8 * (2 * kArmDigitWidth + kArmGap) + 4,
                     kRowTop + kArmDigitHeight);

class TrackArmDisplayTest : public testing::Test {
protected:
    // The row starts with tag 21, first track 1 and no track armed; tests that set nothing rely on
    // this. The initialisers use the listener and the pictures, so those members have to be
    // declared before the row.
    TrackArmDisplayTest()
        : background(SolidSurface(200, 20, kBackgroundColour)),
          highlight(SolidSurface(200, 20, kHighlightColour)),
          unarmed(DigitStrip(Strip::kUnarmed, kArmDigitWidth, kArmDigitHeight)),
          armed(DigitStrip(Strip::kArmed, kArmDigitWidth, kArmDigitHeight)),
          row(kRowRect, &listener, 21, background.bitmap, CPoint(0, 0), unarmed.bitmap,
              armed.bitmap, kArmDigitHeight, kArmGap, 1) {}

    // Draws the row into a fresh black image.
    cairo_surface_t* Draw() {
        // The fixture keeps the image and replaces it on each call, so a pointer returned earlier
        // is dead after the next Draw(). Starting from a fresh image keeps pixels of an earlier
        // drawing from satisfying a check.
        if (target) cairo_surface_destroy(target);
        target = SolidSurface(kRowRect.right + 10, kRowRect.bottom + 4, 0xFF000000);
        CDrawContext context(target);
        row.draw(&context);
        return target;
    }
    ~TrackArmDisplayTest() override {
        if (target) cairo_surface_destroy(target);
    }

    // The colour shown at the middle of the tens or units digit of number i of the row.
    uint32_t DigitShown(int i, bool units) {
        // For i = 2 and the units digit this is 5 + 8 + 16 + 3 + 1 = 33. The middle of the digit
        // is sampled, so an image shifted by a whole digit or row of the strip is noticed.
        const int x = kRowLeft + 8 + i * (2 * kArmDigitWidth + kArmGap) +
                      (units ? kArmDigitWidth : 0) + kArmDigitWidth / 2;
        return PixelAt(target, x, kRowTop + kArmDigitHeight / 2);
    }
    // Reads the image of the last drawing, so one must have been made. Bit 0 of the mask belongs
    // to the first track shown: with first track 17 and mask 0x5A (bits 1, 3, 4 and 6), tracks 18,
    // 20, 21 and 23 come from the armed strip.
    void ExpectNumbers(int firstTrack, uint8_t mask) {
        for (int i = 0; i < 8; ++i) {
            const int n = firstTrack + i;
            const Strip strip = (mask >> i) & 1 ? Strip::kArmed : Strip::kUnarmed;
            SCOPED_TRACE(testing::Message() << "track " << n);
            EXPECT_EQ(DigitColour(strip, n / 10), DigitShown(i, false));
            EXPECT_EQ(DigitColour(strip, n % 10), DigitShown(i, true));
        }
    }

    RecordingListener listener;
    Picture background;
    Picture highlight;
    Picture unarmed;
    Picture armed;
    // Declared after the listener and the pictures it points to, so it is constructed after them
    // and destroyed before them.
    CTrackArmDisplay row;
    cairo_surface_t* target = nullptr;
};

TEST_F(TrackArmDisplayTest, NumbersFromTheStripOfTheirArmBit) {
    struct Case {
        int firstTrack;
        uint8_t mask;
    };
    const Case cases[] = {
        {1, 0x00},   // 01..08, all unarmed: a leading zero below ten
        {1, 0x81},   // tracks 1 and 8 armed
        {65, 0x00},  // 65..72
        {9, 0xFF},
        {17, 0x5A},
    };
    // The same row goes through all cases, so each one also shows that nothing of the previous
    // numbers or mask remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.firstTrack << " mask " << int(c.mask));
        row.setFirstTrack(c.firstTrack);
        row.setArmMask(c.mask);
        Draw();
        // Drawing must clear the dirty mark; otherwise the control would ask to be redrawn for
        // ever.
        EXPECT_FALSE(row.isDirty());
        ExpectNumbers(c.firstTrack, c.mask);
        // The background shows left of the first number and in the gaps.
        EXPECT_EQ(kBackgroundColour, PixelAt(target, kRowLeft + 2, kRowTop + 1));
        // The first number covers x 13 to 18 and its gap x 19 and 20; the pixel sampled is at x
        // 20.
        EXPECT_EQ(kBackgroundColour,
                  PixelAt(target, kRowLeft + 8 + 2 * kArmDigitWidth + kArmGap / 2, kRowTop + 1));
    }
}

TEST_F(TrackArmDisplayTest, TrackNumbersBeyondTwoPlacesStayInsideTheStrip) {
    // 95..102: the numbers above 99 show as 99, never an image from below the strip.
    row.setFirstTrack(95);
    Draw();
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        // Track 100 would have a tens digit of 10, whose image would start at row 40, just past
        // the 40 rows of the strip. Limiting the whole number to 99 gives 9 and 9 for tracks 100,
        // 101 and 102.
        const int shown = 95 + i > 99 ? 99 : 95 + i;
        EXPECT_EQ(DigitColour(Strip::kUnarmed, shown / 10), DigitShown(i, false));
        EXPECT_EQ(DigitColour(Strip::kUnarmed, shown % 10), DigitShown(i, true));
    }
}

TEST_F(TrackArmDisplayTest, RedrawsOnlyWhenTrackOrMaskChanges) {
    // The first drawing clears whatever dirty mark the new control has, so that the checks below
    // see only the effect of the setters.
    Draw();
    ASSERT_FALSE(row.isDirty());
    row.setFirstTrack(1);
    row.setArmMask(0);
    EXPECT_FALSE(row.isDirty()) << "the same values again";
    row.setFirstTrack(9);
    EXPECT_TRUE(row.isDirty());
    // Drawn again so that the mark left by the track change can't hide a missing one from the mask
    // change.
    Draw();
    row.setArmMask(0x10);
    EXPECT_TRUE(row.isDirty());
    EXPECT_EQ(9, row.getFirstTrack());
    EXPECT_EQ(0x10, row.getArmMask());
}

TEST_F(TrackArmDisplayTest, OnlyALeftClickTellsTheListener) {
    struct Case {
        long buttons;
        CMouseEventResult result;
        int calls;
    };
    // The button is tested as a bit: a left click with the control key held still counts. The
    // result for a handled click tells the toolkit that no move or release events are wanted, so
    // the whole action happens on the press.
    const Case cases[] = {
        {kRButton, kMouseEventNotHandled, 0},
        {0, kMouseEventNotHandled, 0},
        {kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1},
        {kLButton | kControl, kMouseDownEventHandledButDontNeedMovedOrUpEvents, 1},
    };
    // A value the listener call could not produce by chance: a toggle or a reset to 0 or 1 would
    // show.
    row.setValue(0.25f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        listener.calls = 0;
        CPoint where(kRowLeft + 10, kRowTop + 1);
        EXPECT_EQ(c.result, row.onMouseDown(where, c.buttons));
        EXPECT_EQ(c.calls, listener.calls);
        EXPECT_EQ(0.25f, row.getValue()) << "the value stays as it was";
        // An edit left open here would never be closed, as the row asks for no release event.
        EXPECT_FALSE(row.isEditing());
    }
}

TEST_F(TrackArmDisplayTest, SkinsSwitchBackgroundAndOffsetTogether) {
    // Skin 0 is the background given to the constructor. Skin 2 is set without a skin 1, so an
    // index must find its own entry whatever the others hold.
    row.setSkin(2, highlight.bitmap, CPoint(0, 0), 0);
    row.selectSkin(2);
    EXPECT_EQ(highlight.bitmap, row.getBackground());
    Draw();
    EXPECT_EQ(kHighlightColour, PixelAt(target, kRowLeft + 2, kRowTop + 1));
    // A skin replaces the background only; the digits still come from the same two strips.
    ExpectNumbers(1, 0);

    row.selectSkin(0);
    EXPECT_EQ(background.bitmap, row.getBackground());
    EXPECT_EQ(CPoint(0, 0), row.getBackgroundOffset());
    Draw();
    EXPECT_EQ(kBackgroundColour, PixelAt(target, kRowLeft + 2, kRowTop + 1));
}

TEST_F(TrackArmDisplayTest, TypeNamesAndCopy) {
    EXPECT_TRUE(row.isTypeOf("CTrackArmDisplay"));
    EXPECT_TRUE(row.isTypeOf("CControl"));
    EXPECT_TRUE(row.isTypeOf("CView"));
    // Names match exactly: a sibling control, another case and the empty name are all refused.
    for (const char* name : {"CTimeDisplay", "CKelvoKickButton", "ctrackarmdisplay", ""})
        EXPECT_FALSE(row.isTypeOf(name)) << name;

    // Everything set here differs from the constructor's values, so a copy that started afresh
    // instead of taking over the state would fail.
    row.setFirstTrack(33);
    row.setArmMask(0x81);
    row.setSkin(2, highlight.bitmap, CPoint(0, 0), 0);
    row.selectSkin(2);
    // Views are reference counted, so the copy is given back with forget() and not with delete.
    std::unique_ptr<CView, void (*)(CView*)> copy(row.newCopy(), [](CView* v) { v->forget(); });
    ASSERT_TRUE(copy->isTypeOf("CTrackArmDisplay"));
    auto* other = static_cast<CTrackArmDisplay*>(copy.get());
    EXPECT_EQ(33, other->getFirstTrack());
    EXPECT_EQ(0x81, other->getArmMask());
    EXPECT_EQ(2, other->getCurrentSkin());
    EXPECT_EQ(21, other->getTag());
    EXPECT_EQ(kRowRect, other->getViewSize());
    // Draw() would paint the original row, so the target is renewed by hand and the copy is drawn
    // into it.
    if (target) cairo_surface_destroy(target);
    target = SolidSurface(kRowRect.right + 10, kRowRect.bottom + 4, 0xFF000000);
    {
        CDrawContext context(target);
        other->draw(&context);
    }
    ExpectNumbers(33, 0x81);
    EXPECT_EQ(kHighlightColour, PixelAt(target, kRowLeft + 2, kRowTop + 1));
}

// --- Tape clock --------------------------------------------------------------------------

constexpr int kClockDigitWidth = 5;
constexpr int kClockSeparatorWidth = 3;
constexpr int kClockDigitHeight = 6;
constexpr int kClockLeft = 4;
constexpr int kClockTop = 3;
// Four digits of 5 and a separator of 3 make 23 pixels, so the clock covers x 4 to 27 and y 3 to
// 9.
const CRect kClockRect(kClockLeft, kClockTop,
                       kClockLeft + 4 * kClockDigitWidth + kClockSeparatorWidth,
                       kClockTop + kClockDigitHeight);

class TimeDisplayTest : public testing::Test {
protected:
    TimeDisplayTest()
        : background(SolidSurface(64, 32, kBackgroundColour)),
          digits(DigitStrip(Strip::kNormal, kClockDigitWidth, kClockDigitHeight)),
          separator(SolidSurface(kClockSeparatorWidth, kClockDigitHeight, kSeparatorColour)),
          warningDigits(DigitStrip(Strip::kWarning, kClockDigitWidth, kClockDigitHeight)),
          warningSeparator(
              SolidSurface(kClockSeparatorWidth, kClockDigitHeight, kWarningSeparatorColour)),
          clock(kClockRect, nullptr, 14, background.bitmap, CPoint(0, 0), digits.bitmap,
                separator.bitmap, warningDigits.bitmap, warningSeparator.bitmap,
                kClockDigitHeight) {
        // One minute is the limit that the cases of the table are laid around.
        clock.setWarningThreshold(1);
    }
    ~TimeDisplayTest() override {
        if (target) cairo_surface_destroy(target);
    }

    // The minutes and seconds are set separately, and the clock is drawn after both, so a half-set
    // time is never in the image.
    void Show(int minutes, int seconds) {
        clock.setMinutes(minutes);
        clock.setSeconds(seconds);
        if (target) cairo_surface_destroy(target);
        target = SolidSurface(kClockRect.right + 4, kClockRect.bottom + 4, 0xFF000000);
        CDrawContext context(target);
        clock.draw(&context);
    }
    // The colours at the middle of the five places: tens and units of minutes, the
    // separator, tens and units of seconds.
    uint32_t Place(int index) {
        // The places start at 0, 5, 10, 13 and 18 from the clock's left edge. The units of
        // seconds, index 4, are sampled at x 4 + 18 + 2 = 24.
        static const int lefts[] = {0, kClockDigitWidth, 2 * kClockDigitWidth,
                                    2 * kClockDigitWidth + kClockSeparatorWidth,
                                    3 * kClockDigitWidth + kClockSeparatorWidth};
        const int width = index == 2 ? kClockSeparatorWidth : kClockDigitWidth;
        return PixelAt(target, kClockLeft + lefts[index] + width / 2,
                       kClockTop + kClockDigitHeight / 2);
    }

    Picture background;
    Picture digits;
    Picture separator;
    Picture warningDigits;
    Picture warningSeparator;
    CTimeDisplay clock;
    cairo_surface_t* target = nullptr;
};

TEST_F(TimeDisplayTest, PlacesAndWarningState) {
    struct Case {
        int minutes;
        int seconds;
        int shown[4];  // tens and units of minutes, of seconds; -1: the place stays empty
        bool warning;
    };
    // The warning covers times up to and including the threshold: 1:00 warns and 1:01 does not. It
    // goes by the values as set, while the digits show them limited to 0..99, so -1:30 warns
    // although it reads 0:30.
    const Case cases[] = {
        {15, 0, {1, 5, 0, 0}, false},
        {9, 5, {-1, 9, 0, 5}, false},  // the tens of minutes stay empty below ten
        {1, 1, {-1, 1, 0, 1}, false},  // just above the one-minute threshold
        {1, 0, {-1, 1, 0, 0}, true},
        {0, 59, {-1, 0, 5, 9}, true},
        {0, 0, {-1, 0, 0, 0}, true},
        {-1, 30, {-1, 0, 3, 0}, true},   // negative minutes: warning, shown as 0
        {-12, 5, {-1, 0, 0, 5}, true},
        {123, 7, {9, 9, 0, 7}, false},   // above two places: 99
        {5, 150, {-1, 5, 9, 9}, false},
        {3, -4, {-1, 3, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minutes << ":" << c.seconds);
        Show(c.minutes, c.seconds);
        EXPECT_FALSE(clock.isDirty());
        EXPECT_EQ(c.warning, clock.isWarning());
        const Strip strip = c.warning ? Strip::kWarning : Strip::kNormal;
        // Index 2 is the separator, which is checked on its own after the loop.
        const int places[4] = {0, 1, 3, 4};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.shown[i] < 0 ? kBackgroundColour : DigitColour(strip, c.shown[i]),
                      Place(places[i]));
        }
        EXPECT_EQ(c.warning ? kWarningSeparatorColour : kSeparatorColour, Place(2));
    }
}

TEST_F(TimeDisplayTest, ThresholdFollowsItsSetting) {
    // The limit is inclusive for other settings too: 5:00 warns and 5:01 does not, and with a
    // threshold of 0 only 0:00 is left before the negative times.
    clock.setWarningThreshold(5);
    Show(5, 0);
    EXPECT_TRUE(clock.isWarning());
    EXPECT_EQ(DigitColour(Strip::kWarning, 5), Place(1));
    Show(5, 1);
    EXPECT_FALSE(clock.isWarning());
    clock.setWarningThreshold(0);
    Show(0, 0);
    EXPECT_TRUE(clock.isWarning());
    Show(0, 1);
    EXPECT_FALSE(clock.isWarning());
    // Values far out of range compare without overflow.
    clock.setMinutes(2147483647);
    // Multiplying these minutes by 60 would overflow an int and could turn the largest value into
    // a warning; the answer has to come from a comparison that avoids this.
    EXPECT_FALSE(clock.isWarning());
    clock.setMinutes(-2147483647);
    EXPECT_TRUE(clock.isWarning());
}

TEST_F(TimeDisplayTest, TypeNamesAndCopy) {
    EXPECT_TRUE(clock.isTypeOf("CTimeDisplay"));
    EXPECT_TRUE(clock.isTypeOf("CControl"));
    EXPECT_TRUE(clock.isTypeOf("CView"));
    for (const char* name : {"CTrackArmDisplay", "CParamDisplay", ""})
        EXPECT_FALSE(clock.isTypeOf(name)) << name;

    clock.setMinutes(12);
    clock.setSeconds(34);
    std::unique_ptr<CView, void (*)(CView*)> copy(clock.newCopy(), [](CView* v) { v->forget(); });
    ASSERT_TRUE(copy->isTypeOf("CTimeDisplay"));
    auto* other = static_cast<CTimeDisplay*>(copy.get());
    EXPECT_EQ(12, other->getMinutes());
    EXPECT_EQ(34, other->getSeconds());
    EXPECT_EQ(1, other->getWarningThreshold());
    // No drawing was made in this test, so there is no earlier target to destroy first.
    target = SolidSurface(kClockRect.right + 4, kClockRect.bottom + 4, 0xFF000000);
    {
        CDrawContext context(target);
        other->draw(&context);
    }
    // At 12:34 with the threshold of 1 the copy is not in its warning state, so the first and last
    // places come from the normal strip.
    EXPECT_EQ(DigitColour(Strip::kNormal, 1), Place(0));
    EXPECT_EQ(DigitColour(Strip::kNormal, 4), Place(4));
}

}  // namespace
