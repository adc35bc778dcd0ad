// The click area: what a press does to its value and listener, its type names, its copy,
// and that with the no-draw flag it leaves the pixels beneath it alone.

#include <gtest/gtest.h>

#include <cairo.h>

#include <memory>

#include "CKelvoSplashScreen.h"
#include "gui/CBitmap.h"
#include "gui/CControlListener.h"
#include "gui/CDrawContext.h"

namespace {

// Each test builds a click area by itself, with no frame or window, and calls its mouse, type,
// copy and draw methods directly. The listener counts its calls and reads the control's value
// inside the callback, so a notification sent before the value changed would show up as the old
// value. The drawing test paints the area onto a surface of one known colour and reads single
// pixels back, so a changed pixel proves that something was drawn there.
struct RecordingListener : CControlListener {
    int calls = 0;
    float valueSeen = -1.f;
    void valueChanged(CControl* control) override {
        ++calls;
        valueSeen = control->getValue();
    }
};

// ARGB32 surface filled with one opaque colour (0xAARRGGBB).
cairo_surface_t* solidSurface(int width, int height, uint32_t argb) {
    // The caller owns the returned surface and releases it with cairo_surface_destroy.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows lie stride bytes apart, which may be more than width times 4, so the row address is
    // worked out in bytes before the cast to 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            reinterpret_cast<uint32_t*>(data + y * stride)[x] = argb;
    // Cairo has to be told of pixels written directly into its memory, or later drawing may go by
    // what it held before.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// The coordinates must lie inside the surface; they are not checked.
uint32_t pixelAt(cairo_surface_t* surface, int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    return reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface))[x];
}

}  // namespace

TEST(KelvoSplashScreen, PressesByButton) {
    struct Case {
        long buttons;
        CMouseEventResult result;
        bool toggles;
    };
    // The left button's bit decides, whatever is held with it. A press without that bit is left
    // for others to handle.
    const Case cases[] = {
        {kLButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, true},
        {kLButton | kControl, kMouseDownEventHandledButDontNeedMovedOrUpEvents, true},
        {kLButton | kRButton, kMouseDownEventHandledButDontNeedMovedOrUpEvents, true},
        {kRButton, kMouseEventNotHandled, false},
        {kControl, kMouseEventNotHandled, false},
        {0, kMouseEventNotHandled, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttons);
        RecordingListener listener;
        // A new area and listener for each case, so the value starts at 0 and the call count does
        // too.
        CKelvoSplashScreen area(CRect(0, 0, 40, 20), &listener, 3, nullptr);
        CPoint where(5, 5);
        EXPECT_EQ(c.result, area.onMouseDown(where, c.buttons));
        EXPECT_EQ(c.toggles ? 1.f : 0.f, area.getValue());
        EXPECT_EQ(c.toggles ? 1 : 0, listener.calls);
        EXPECT_FALSE(area.isEditing()) << "a click area has no edit bracket";
    }
}

TEST(KelvoSplashScreen, LeftClicksToggleBetweenZeroAndOne) {
    RecordingListener listener;
    CKelvoSplashScreen area(CRect(0, 0, 40, 20), &listener, 3, nullptr);
    CPoint where(1, 1);
    const float expected[] = {1.f, 0.f, 1.f};
    for (float value : expected) {
        area.onMouseDown(where, kLButton);
        EXPECT_EQ(value, area.getValue());
        EXPECT_EQ(value, listener.valueSeen) << "the listener sees the new value";
    }
    EXPECT_EQ(3, listener.calls);

    // Any value other than 0 counts as on: the next click clears it.
    area.setValue(0.4f);
    // A toggle that took 1 minus the value would leave 0.6 here.
    area.onMouseDown(where, kLButton);
    EXPECT_EQ(0.f, area.getValue());
}

// The listener is optional: without one the press gives the same result and still changes the
// value.
TEST(KelvoSplashScreen, LeftClickWithoutListener) {
    CKelvoSplashScreen area(CRect(0, 0, 40, 20), nullptr, 3, nullptr);
    CPoint where(1, 1);
    EXPECT_EQ(kMouseDownEventHandledButDontNeedMovedOrUpEvents, area.onMouseDown(where, kLButton));
    EXPECT_EQ(1.f, area.getValue());
}

TEST(KelvoSplashScreen, TypeNames) {
    CKelvoSplashScreen area(CRect(0, 0, 4, 4), nullptr, 0, nullptr);
    EXPECT_TRUE(area.isTypeOf("CKelvoSplashScreen"));
    EXPECT_TRUE(area.isTypeOf("CControl"));
    EXPECT_TRUE(area.isTypeOf("CView"));
    for (const char* name : {"ckelvosplashscreen", "CKelvoSplash", "CMovieBitmap", "CFrame", ""})
        EXPECT_FALSE(area.isTypeOf(name)) << name;
}

TEST(KelvoSplashScreen, CopyKeepsItsOwnFieldsAndTheControlPart) {
    RecordingListener listener;
    CKelvoSplashScreen area(CRect(3, 4, 30, 40), &listener, 7, nullptr);
    area.setNoDraw(true);
    area.setOffset(CPoint(5, 6));
    area.setValue(1.f);
    // The copy is reference counted and belongs to the caller, so the deleter calls forget()
    // instead of delete. It also runs when the assertion below ends the test early.
    std::unique_ptr<CView, void (*)(CView*)> copy(area.newCopy(), [](CView* v) { v->forget(); });
    // This has to hold before the static_cast, which checks nothing itself.
    ASSERT_TRUE(copy->isTypeOf("CKelvoSplashScreen"));
    auto* splash = static_cast<CKelvoSplashScreen*>(copy.get());
    EXPECT_TRUE(splash->getNoDraw());
    EXPECT_EQ(CPoint(5, 6), splash->getOffset());
    EXPECT_EQ(7, splash->getTag());
    EXPECT_EQ(&listener, splash->getListener());
    EXPECT_EQ(CRect(3, 4, 30, 40), splash->getViewSize());
    EXPECT_EQ(1.f, splash->getValue());
}

TEST(KelvoSplashScreen, DrawsItsBackgroundFromTheOffsetUnlessNoDraw) {
    // Background: left 4 columns red, the rest blue; the area starts 4 pixels in, so only
    // blue shows when it draws.
    cairo_surface_t* picture = solidSurface(8, 4, 0xFF0000FF);
    {
        cairo_t* cr = cairo_create(picture);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_rectangle(cr, 0, 0, 4, 4);
        cairo_fill(cr);
        cairo_destroy(cr);
    }
    // The test drops its own reference to the picture at once, so the bitmap needs one of its own
    // to draw from later.
    CBitmap* background = new CBitmap(picture);
    cairo_surface_destroy(picture);

    struct Case {
        bool noDraw;
        bool withBackground;
        uint32_t expected;
    };
    const Case cases[] = {
        {false, true, 0xFF0000FF},   // drawn, from the offset
        {true, true, 0xFF00FF00},    // nothing drawn: the green beneath stays
        {false, false, 0xFF00FF00},  // no background: nothing to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.noDraw << c.withBackground);
        cairo_surface_t* target = solidSurface(10, 10, 0xFF00FF00);
        {
            // The inner block ends the context and the area before the target's pixels are read
            // and the surface is released.
            CDrawContext context(target);
            CKelvoSplashScreen area(CRect(2, 2, 6, 6), nullptr, 3,
                                    c.withBackground ? background : nullptr);
            area.setNoDraw(c.noDraw);
            area.setOffset(CPoint(4, 0));
            area.setDirty(true);
            area.draw(&context);
            // Drawing clears the dirty flag in all three cases, also where no pixel was painted.
            EXPECT_FALSE(area.isDirty());
        }
        // Pixel 3,3 is 1,1 inside the area; the offset of 4,0 makes that 5,1 of the picture, which
        // is blue. Without the offset it would be 1,1, which is red.
        EXPECT_EQ(c.expected, pixelAt(target, 3, 3));
        EXPECT_EQ(0xFF00FF00u, pixelAt(target, 7, 7)) << "nothing outside the area";
        cairo_surface_destroy(target);
    }
    // Gives up the reference from new, once the last area that used the bitmap is gone.
    background->forget();
}
