// kelvo-bitmaps: draws the bitmap resources of both editors.
//
//   kelvo-bitmaps <deckhand resource folder> <lockstep resource folder>
//
// Every size below comes from the rectangle of the control that shows the bitmap, so the
// pictures keep fitting their controls: a control draws a part of its bitmap the size of
// its own rectangle, moved down by a whole number of images for its frame or state.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------------------------------
// Layout, in pixels of the editor windows (left, top, right, bottom).

struct Box {
    // Right and bottom lie just outside the box, so width is a plain difference and neighbours can
    // share an edge: 36 to 86 is 50 pixels, and the next box starts at 86.
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

// Deckhand window and its controls.
constexpr int kDeckhandWidth = 520;
constexpr int kDeckhandHeight = 280;

// The seven boxes of this row touch, each starting where the last one ends, and share one top and
// bottom. deckhandBackground relies on that: it draws a single recess from the left of this box to
// the right of kLatencyMode and places its labels by this box's top.
constexpr Box kPrevBank{36, 248, 86, 266};        // kick button, bitmap 133
constexpr Box kAllArm{86, 248, 145, 266};         // on/off, bitmap 134
constexpr Box kNextBank{145, 248, 195, 266};      // kick button, bitmap 135
constexpr Box kMidiPorts{195, 248, 267, 266};     // one frame, bitmap 136
constexpr Box kMachineSlot{267, 248, 345, 266};   // three frames, bitmap 137
constexpr Box kAudibleRewind{345, 248, 377, 266}; // on/off, bitmap 138
constexpr Box kLatencyMode{377, 248, 488, 266};   // three frames, bitmap 139
constexpr Box kUserOffset{251, 142, 279, 150};
constexpr Box kTapeSpeed{72, 190, 126, 204};
// Starts two pixels before kTapeSpeed ends. The captions in deckhandBackground are trimmed by two
// pixels at that edge so that they stay apart.
constexpr Box kPostRoll{124, 190, 185, 204};
constexpr Box kMonitor{185, 190, 265, 204};
constexpr Box kTapeClock{68, 111, 196, 151};      // digits 129/131, separators 130/132
constexpr Box kModelName{298, 103, 473, 117};
constexpr Box kLatencyText{350, 118, 400, 129};
constexpr Box kRateText{410, 118, 460, 129};
constexpr Box kStatusLine{66, 161, 272, 173};
constexpr Box kArmRow0{290, 135, 477, 145};       // rows 1 and 2 lie 15 and 30 lower
constexpr int kArmRowPitch = 15;
constexpr Box kTapeMode{208, 25, 259, 75};        // on/off, bitmap 143
constexpr Box kLampTapeOff{385, 184, 477, 200};   // two frames, bitmap 144
constexpr Box kLampSyncTest{385, 184, 477, 200};  // two frames, bitmap 150 (drawn over 144)
constexpr Box kRtz{270, 25, 321, 75};             // kick button 145, blink image 154
constexpr Box kNoteLatch{329, 25, 380, 75};       // kick button 146, latched image 155
constexpr Box kNote{388, 25, 439, 75};            // on/off, bitmap 147
constexpr Box kModeLamp{447, 25, 498, 75};        // five frames, bitmap 148
constexpr Box kArmStart{290, 184, 349, 200};      // kick button 149, busy image 156

// Tape clock M M : S S: four digits and the separator fill the clock's 128 pixels.
constexpr int kClockDigitWidth = 26;
constexpr int kClockDigitHeight = 40;
// 128 - 4 x 26 leaves 24 pixels. A wider digit narrows the colon by four times as much, and the
// assertion below stops the build when nothing is left.
constexpr int kClockSeparatorWidth = kTapeClock.width() - 4 * kClockDigitWidth;
static_assert(kClockSeparatorWidth > 0, "four clock digits must leave room for the colon");
static_assert(kClockDigitHeight == kTapeClock.height(), "one digit is as high as the clock");

// Track numbers: a row holds 8 two-digit numbers from 8 px in, 7 px apart.
constexpr int kTrackDigitHeight = 10;
constexpr int kTrackDigitWidth = 7;
constexpr int kTrackNumberGap = 7;
static_assert(8 + 8 * (2 * kTrackDigitWidth + kTrackNumberGap) <= kArmRow0.width(),
              "eight track numbers must fit the row");
static_assert(kTrackDigitHeight == kArmRow0.height(), "one digit is as high as the row");

constexpr int kDigitCount = 10;
constexpr int kSmallImageSize = 16;  // bitmaps 140-142, which no control shows

// Lockstep window and its controls.
constexpr int kLockstepWidth = 510;
constexpr int kLockstepHeight = 72;
constexpr Box kLsModel{267, 28, 382, 42};
constexpr Box kLsSync{388, 28, 493, 42};
constexpr Box kLsOffset{449, 46, 493, 54};
constexpr Box kLsLamp{180, 14, 231, 64};
constexpr int kLsLampImageHeight = 50;
constexpr int kLsLampStates = 4;  // Tape, Direct, Programmer, Bypass
// These two reach furthest right (493) and furthest down (64) of the Lockstep boxes, so testing
// them covers the others too. A new box beyond them needs its own test.
static_assert(kLsSync.right <= kLockstepWidth && kLsLamp.bottom <= kLockstepHeight,
              "the Lockstep controls lie inside its background");
static_assert(kLsLamp.height() == kLsLampImageHeight, "one lamp image fills the lamp");

// ---------------------------------------------------------------------------------------
// Colours: the editors' own, plus the panel's greys.

struct Rgb {
    double r, g, b;
};
constexpr Rgb rgb8(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }

constexpr Rgb kBlack = rgb8(0, 0, 0);
constexpr Rgb kGrey = rgb8(194, 194, 194);
constexpr Rgb kCream = rgb8(228, 228, 201);
constexpr Rgb kGreen = rgb8(109, 214, 3);
constexpr Rgb kRed = rgb8(237, 31, 36);
constexpr Rgb kAmber = rgb8(207, 198, 58);
constexpr Rgb kPanelTop = rgb8(46, 47, 50);
constexpr Rgb kPanelBottom = rgb8(28, 29, 31);
constexpr Rgb kBezel = rgb8(70, 72, 76);
constexpr Rgb kCapTop = rgb8(88, 90, 95);
constexpr Rgb kCapBottom = rgb8(52, 53, 57);

void setColour(cairo_t* cr, Rgb c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

// Scales the three channels alike, which keeps the hue. There is no clamping, so f should stay
// between 0 and 1.
Rgb dim(Rgb c, double f) { return Rgb{c.r * f, c.g * f, c.b * f}; }

// ---------------------------------------------------------------------------------------
// Drawing helpers.

class Picture {
public:
    // A new ARGB32 surface is fully transparent, and whatever a picture does not paint stays so in
    // the file. Cairo reports a failed creation through the object's status instead of a null
    // pointer, so the constructor has nothing to test; save then sees the error.
    Picture(int width, int height)
        : mSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
          mCairo(cairo_create(mSurface)) {}
    ~Picture() {
        cairo_destroy(mCairo);
        cairo_surface_destroy(mSurface);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    cairo_t* cr() const { return mCairo; }

    // Pads the number to five digits, 128 giving bmp00128.png. The folder must exist already, as
    // Cairo does not create it. Failure is reported and returned, and the caller decides whether
    // to go on.
    bool save(const std::string& folder, int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "bmp%05d.png", number);
        const std::string path = folder + "/" + name;
        cairo_surface_flush(mSurface);
        if (cairo_surface_write_to_png(mSurface, path.c_str()) != CAIRO_STATUS_SUCCESS) {
            std::fprintf(stderr, "kelvo-bitmaps: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    }

private:
    // Declared before mCairo because members are initialised in this order and the context is
    // created from the surface.
    cairo_surface_t* mSurface;
    cairo_t* mCairo;
};

// Only adds a path; the caller fills or strokes it. The four arcs run clockwise from the top
// right, and Cairo joins each to the next with a straight side. r must be at most half of the
// shorter side, or the arcs cross.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path Cairo would draw a line from the old current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

enum class Align { Left, Centre, Right };

// Text with its baseline placed so that it sits centred in the band y..y+h.
void label(cairo_t* cr, const char* text, double x, double y, double w, double h, double size,
           Rgb colour, Align align = Align::Centre, bool bold = true) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    double tx = x;
    // The bearing is the gap between the pen position and the ink, so subtracting it centres the
    // visible ink. With w 50, ink 30 wide and bearing 1, the pen goes to x + 9.
    if (align == Align::Centre) tx = x + (w - ext.width) / 2 - ext.x_bearing;
    if (align == Align::Right) tx = x + w - ext.width - ext.x_bearing;
    // y_bearing is negative for ink above the baseline. With h 18, ink 6 high and bearing -6, the
    // baseline falls at y + 12, and the ink fills y + 6 to y + 12.
    const double ty = y + (h - ext.height) / 2 - ext.y_bearing;
    setColour(cr, colour);
    cairo_move_to(cr, std::round(tx), std::round(ty));
    cairo_show_text(cr, text);
}

void panel(cairo_t* cr, int w, int h) {
    // The gradient covers the whole height and cairo_paint the whole surface, so a panel has to be
    // drawn before anything that lies on it.
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(grad, 0, kPanelTop.r, kPanelTop.g, kPanelTop.b);
    cairo_pattern_add_color_stop_rgb(grad, 1, kPanelBottom.r, kPanelBottom.g, kPanelBottom.b);
    cairo_set_source(cr, grad);
    cairo_paint(cr);
    // The context keeps its own reference to the pattern while it is the source, so ours can be
    // dropped here.
    cairo_pattern_destroy(grad);
    // Fine horizontal brushing.
    for (int y = 0; y < h; y += 2) {
        // One brushed line in three is darker: y = 0, 6, 12 at 0.10, and those between, such as 2
        // and 4, at 0.04.
        setColour(cr, kBlack, (y % 6 == 0) ? 0.10 : 0.04);
        cairo_rectangle(cr, 0, y, w, 1);
        cairo_fill(cr);
    }
    // Bevel.
    setColour(cr, kGrey, 0.25);
    // The half-pixel offset puts a one-pixel stroke exactly on the outermost pixels; on whole
    // coordinates it would spread faintly over two.
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void screw(cairo_t* cr, double cx, double cy) {
    setColour(cr, kBezel);
    cairo_arc(cr, cx, cy, 4, 0, 2 * M_PI);
    cairo_fill(cr);
    setColour(cr, kBlack, 0.7);
    cairo_set_line_width(cr, 1.2);
    cairo_move_to(cr, cx - 2.5, cy + 1.5);
    cairo_line_to(cr, cx + 2.5, cy - 1.5);
    cairo_stroke(cr);
}

// A recessed black window, as under the text displays and the clock.
void window(cairo_t* cr, Box b, int margin = 2) {
    // The window grows outwards by the margin, so its rim stays visible around a control that
    // fills the box. A row 10 high with margin 1 gives a window 12 high.
    const double x = b.left - margin, y = b.top - margin;
    const double w = b.width() + 2 * margin, h = b.height() + 2 * margin;
    setColour(cr, kBlack);
    roundedRect(cr, x, y, w, h, 2);
    cairo_fill(cr);
    setColour(cr, kGrey, 0.18);
    cairo_set_line_width(cr, 1);
    cairo_move_to(cr, x + 0.5, y + h - 0.5);
    cairo_line_to(cr, x + w - 0.5, y + h - 0.5);
    cairo_line_to(cr, x + w - 0.5, y + 0.5);
    cairo_stroke(cr);
}

// A button cap filling x, y, w, h; pressed caps sit lower and darker, lit ones glow.
void buttonCap(cairo_t* cr, double x, double y, double w, double h, const char* text,
               bool pressed, bool lit, Rgb lightColour, double textSize) {
    // The black base fills the whole cell and remains visible as a border round the inset cap.
    setColour(cr, kBlack);
    roundedRect(cr, x, y, w, h, 3);
    cairo_fill(cr);
    const double inset = 1.5;
    const double shift = pressed ? 1 : 0;
    cairo_pattern_t* grad = cairo_pattern_create_linear(0, y, 0, y + h);
    const Rgb top = pressed ? dim(kCapTop, 0.75) : kCapTop;
    const Rgb bottom = pressed ? dim(kCapBottom, 0.75) : kCapBottom;
    cairo_pattern_add_color_stop_rgb(grad, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(grad, 1, bottom.r, bottom.g, bottom.b);
    cairo_set_source(cr, grad);
    // A pressed cap starts one pixel lower and is one pixel shorter, so its lower edge stays put:
    // with h 18 it covers 2.5 to 16.5 instead of 1.5 to 16.5.
    roundedRect(cr, x + inset, y + inset + shift, w - 2 * inset, h - 2 * inset - shift, 2);
    cairo_fill(cr);
    cairo_pattern_destroy(grad);
    if (lit) {
        setColour(cr, lightColour, 0.22);
        roundedRect(cr, x + inset, y + inset + shift, w - 2 * inset, h - 2 * inset - shift, 2);
        cairo_fill(cr);
    }
    // Light wins over pressing: a cap that is both gets the full light colour, not the dimmed
    // cream.
    const Rgb textColour = lit ? lightColour : (pressed ? dim(kCream, 0.8) : kCream);
    label(cr, text, x, y + shift, w, h, textSize, textColour);
}

// A lamp window: dark lens, and the label lit in its colour when on.
void lamp(cairo_t* cr, double x, double y, double w, double h, const char* text, bool on,
          Rgb colour, double textSize) {
    setColour(cr, kBlack);
    roundedRect(cr, x, y, w, h, 3);
    cairo_fill(cr);
    // On is the colour at 30% over the black base, off an opaque 18%. A green channel of 214 gives
    // about 64 and 39, and the glow below widens the difference.
    setColour(cr, on ? colour : dim(colour, 0.18), on ? 0.30 : 1.0);
    roundedRect(cr, x + 2, y + 2, w - 4, h - 4, 2);
    cairo_fill(cr);
    if (on) {
        // The glow fades out at half the width. In a wide, low lamp that circle is taller than the
        // lens, and filling only the lens shape cuts it off.
        cairo_pattern_t* glow =
            cairo_pattern_create_radial(x + w / 2, y + h / 2, 1, x + w / 2, y + h / 2, w / 2);
        cairo_pattern_add_color_stop_rgba(glow, 0, colour.r, colour.g, colour.b, 0.45);
        cairo_pattern_add_color_stop_rgba(glow, 1, colour.r, colour.g, colour.b, 0.0);
        cairo_set_source(cr, glow);
        roundedRect(cr, x + 2, y + 2, w - 4, h - 4, 2);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    label(cr, text, x, y, w, h, textSize, on ? colour : dim(colour, 0.45));
}

// Seven-segment digit in the cell x, y, w, h; unlit segments are a faint ghost.
void sevenSegment(cairo_t* cr, double x, double y, double w, double h, int digit,
                  double thickness, Rgb colour, double ghostAlpha) {
    static const unsigned char kSegments[kDigitCount] = {
        0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};  // bits a..g
    const double t = thickness;
    // `right`, `mid` and `bottom` are where those strokes begin, not where they end, hence the -
    // t. In a clock cell 34 high with t 3.5, mid is at 15.25 and bottom at 30.5 below the top.
    const double left = x, right = x + w - t, top = y, mid = y + (h - t) / 2,
                 bottom = y + h - t;
    struct Seg {
        double sx, sy, sw, sh;
    };
    // The order must match the bits of kSegments, since entry s is drawn for bit s. Each upright
    // fills the space between two bars, so strokes do not overlap and a translucent ghost has an
    // even tone.
    const Seg segs[7] = {
        {left + t, top, right - left - t, t},         // a
        {right, top + t, t, mid - top - t},           // b
        {right, mid + t, t, bottom - mid - t},        // c
        {left + t, bottom, right - left - t, t},      // d
        {left, mid + t, t, bottom - mid - t},         // e
        {left, top + t, t, mid - top - t},            // f
        {left + t, mid, right - left - t, t},         // g
    };
    for (int s = 0; s < 7; ++s) {
        const bool on = (kSegments[digit] >> s) & 1;
        // A ghost alpha of 0 leaves the cell transparent between the lit segments; writeDeckhand
        // asks for that in the track digits.
        if (!on && ghostAlpha <= 0) continue;
        setColour(cr, colour, on ? 1.0 : ghostAlpha);
        cairo_rectangle(cr, segs[s].sx, segs[s].sy, segs[s].sw, segs[s].sh);
        cairo_fill(cr);
    }
}

// ---------------------------------------------------------------------------------------
// Deckhand.

void deckhandBackground(cairo_t* cr) {
    panel(cr, kDeckhandWidth, kDeckhandHeight);
    screw(cr, 9, 9);
    screw(cr, kDeckhandWidth - 9, 9);
    screw(cr, 9, kDeckhandHeight - 9);
    screw(cr, kDeckhandWidth - 9, kDeckhandHeight - 9);

    label(cr, "DECKHAND", 22, 28, 170, 26, 22, kCream, Align::Left);
    label(cr, "TAPE MACHINE REMOTE", 22, 56, 170, 12, 8, kGrey, Align::Left, false);

    // Labels under the top row of buttons.
    const struct {
        Box box;
        const char* text;
    } topRow[] = {{kTapeMode, "TAPE MODE"}, {kRtz, "RETURN"}, {kNoteLatch, "HOLD"},
                  {kNote, "CUE"},      {kModeLamp, "STATUS"}};
    for (const auto& b : topRow)
        label(cr, b.text, b.box.left, b.box.bottom + 3, b.box.width(), 10, 7.5, kGrey);

    // Tape clock and user offset.
    label(cr, "TAPE TIME", kTapeClock.left, kTapeClock.top - 13, kTapeClock.width(), 10, 7.5,
          kGrey);
    window(cr, kTapeClock, 3);
    label(cr, "OFFSET", kUserOffset.left - 48, kUserOffset.top - 1, 44, 10, 7, kGrey,
          Align::Right);
    window(cr, kUserOffset, 2);

    // Status line and the three state displays.
    window(cr, kStatusLine, 2);
    label(cr, "SPEED", kTapeSpeed.left, kTapeSpeed.top - 12, kTapeSpeed.width() - 2, 10, 7,
          kGrey);
    label(cr, "POST ROLL", kPostRoll.left + 2, kPostRoll.top - 12, kPostRoll.width() - 2, 10, 7,
          kGrey);
    label(cr, "MONITOR", kMonitor.left, kMonitor.top - 12, kMonitor.width(), 10, 7, kGrey);
    window(cr, Box{kTapeSpeed.left, kTapeSpeed.top, kMonitor.right, kMonitor.bottom}, 2);

    // Machine: model, sync, latency and rate.
    label(cr, "MACHINE", kModelName.left, kModelName.top - 13, 60, 10, 7, kGrey, Align::Left);
    // Placed by the model's top, not by the latency box's: that box starts 15 pixels lower, where
    // the caption would land inside the shared window drawn below.
    label(cr, "LATENCY", kLatencyText.left, kModelName.top - 13, kLatencyText.width(), 10, 7,
          kGrey);
    label(cr, "RATE", kRateText.left, kModelName.top - 13, kRateText.width(), 10, 7, kGrey);
    window(cr, Box{kModelName.left, kModelName.top, kModelName.right, kRateText.bottom}, 2);

    // Track-arming rows.
    for (int i = 0; i < 3; ++i) {
        const Box row{kArmRow0.left, kArmRow0.top + i * kArmRowPitch, kArmRow0.right,
                      kArmRow0.bottom + i * kArmRowPitch};
        window(cr, row, 1);
        char bank[8];
        std::snprintf(bank, sizeof bank, "%d", i + 1);
        label(cr, bank, row.left - 14, row.top, 10, row.height(), 7, kGrey);
    }
    label(cr, "ARM", kArmStart.left, kArmStart.bottom + 3, kArmStart.width(), 9, 7, kGrey);

    // Bottom row of buttons.
    const struct {
        // A caption may cover several buttons: BANK runs over all three from kPrevBank to
        // kNextBank.
        int left, right;
        const char* text;
    } bottomRow[] = {{kPrevBank.left, kNextBank.right, "BANK"},
                     {kMidiPorts.left, kMidiPorts.right, "MIDI"},
                     {kMachineSlot.left, kMachineSlot.right, "SLOT"},
                     {kAudibleRewind.left, kAudibleRewind.right, "AUD"},
                     {kLatencyMode.left, kLatencyMode.right, "LATENCY MODE"}};
    for (const auto& b : bottomRow)
        label(cr, b.text, b.left, kPrevBank.top - 13, b.right - b.left, 10, 7.5, kGrey);
    setColour(cr, kBlack, 0.6);
    roundedRect(cr, kPrevBank.left - 3, kPrevBank.top - 3, kLatencyMode.right - kPrevBank.left + 6,
                kPrevBank.height() + 6, 3);
    cairo_fill(cr);
}

// Released above pressed (kick buttons) or off above on (on/off buttons): two images.
void twoStateButton(Picture& p, Box b, const char* text, Rgb light, double textSize,
                    bool secondIsLit) {
    // The box gives only the size; drawing starts at 0, 0 of the picture, which must be twice the
    // button's height. The second image is always pressed, so for an on/off button on looks
    // pressed as well, and secondIsLit adds the light.
    buttonCap(p.cr(), 0, 0, b.width(), b.height(), text, false, false, light, textSize);
    buttonCap(p.cr(), 0, b.height(), b.width(), b.height(), text, true, secondIsLit, light,
              textSize);
}

void clockDigits(Picture& p, Rgb colour) {
    // Digit d fills the cell that starts at d x 40, so a digit is shown by moving down that many
    // cells. Three pixels of margin leave 20 x 34 for the segments.
    for (int d = 0; d < kDigitCount; ++d)
        sevenSegment(p.cr(), 3, d * kClockDigitHeight + 3, kClockDigitWidth - 6,
                     kClockDigitHeight - 6, d, 3.5, colour, 0.10);
}

void clockSeparator(Picture& p, Rgb colour) {
    setColour(p.cr(), colour);
    const double cx = kClockSeparatorWidth / 2.0;
    // The dots sit at about a third and two thirds of the height, 13.2 and 26.8, with the rest
    // transparent so that the clock window shows.
    cairo_arc(p.cr(), cx, kClockDigitHeight * 0.33, 2.5, 0, 2 * M_PI);
    cairo_fill(p.cr());
    cairo_arc(p.cr(), cx, kClockDigitHeight * 0.67, 2.5, 0, 2 * M_PI);
    cairo_fill(p.cr());
}

void trackDigits(Picture& p, Rgb colour, double ghost) {
    for (int d = 0; d < kDigitCount; ++d)
        sevenSegment(p.cr(), 1, d * kTrackDigitHeight + 1, kTrackDigitWidth - 2,
                     kTrackDigitHeight - 2, d, 1, colour, ghost);
}

bool writeDeckhand(const std::string& dir) {
    // Collected with &= and not &&, so a failed file does not stop the later ones. Each picture
    // has its own block, which frees its surface before the next is created.
    bool ok = true;
    {
        Picture p(kDeckhandWidth, kDeckhandHeight);
        deckhandBackground(p.cr());
        ok &= p.save(dir, 128);
    }
    {
        Picture p(kClockDigitWidth, kDigitCount * kClockDigitHeight);
        clockDigits(p, kAmber);
        ok &= p.save(dir, 129);
    }
    {
        Picture p(kClockSeparatorWidth, kClockDigitHeight);
        clockSeparator(p, kAmber);
        ok &= p.save(dir, 130);
    }
    {
        Picture p(kClockDigitWidth, kDigitCount * kClockDigitHeight);
        clockDigits(p, kRed);
        ok &= p.save(dir, 131);
    }
    {
        Picture p(kClockSeparatorWidth, kClockDigitHeight);
        clockSeparator(p, kRed);
        ok &= p.save(dir, 132);
    }
    {
        Picture p(kPrevBank.width(), 2 * kPrevBank.height());
        twoStateButton(p, kPrevBank, "< BANK", kAmber, 7.5, true);
        ok &= p.save(dir, 133);
    }
    {
        Picture p(kAllArm.width(), 2 * kAllArm.height());
        twoStateButton(p, kAllArm, "ALL ARM", kRed, 7.5, true);
        ok &= p.save(dir, 134);
    }
    {
        Picture p(kNextBank.width(), 2 * kNextBank.height());
        twoStateButton(p, kNextBank, "BANK >", kAmber, 7.5, true);
        ok &= p.save(dir, 135);
    }
    {
        Picture p(kMidiPorts.width(), kMidiPorts.height());
        buttonCap(p.cr(), 0, 0, kMidiPorts.width(), kMidiPorts.height(), "PORTS...", false,
                  false, kAmber, 7.5);
        ok &= p.save(dir, 136);
    }
    {
        // Each frame names one choice and is lit and released. The order of the names is the frame
        // number, so reordering them changes what a state shows.
        const char* slots[3] = {"MACHINE A", "MACHINE B", "MACHINE C"};
        Picture p(kMachineSlot.width(), 3 * kMachineSlot.height());
        for (int i = 0; i < 3; ++i)
            buttonCap(p.cr(), 0, i * kMachineSlot.height(), kMachineSlot.width(),
                      kMachineSlot.height(), slots[i], false, true, kAmber, 7.5);
        ok &= p.save(dir, 137);
    }
    {
        Picture p(kAudibleRewind.width(), 2 * kAudibleRewind.height());
        twoStateButton(p, kAudibleRewind, "AUD", kGreen, 7.5, true);
        ok &= p.save(dir, 138);
    }
    {
        const char* modes[3] = {"TAPE", "DIRECT", "PROGRAMMER"};
        Picture p(kLatencyMode.width(), 3 * kLatencyMode.height());
        for (int i = 0; i < 3; ++i)
            buttonCap(p.cr(), 0, i * kLatencyMode.height(), kLatencyMode.width(),
                      kLatencyMode.height(), modes[i], false, true, kAmber, 7.5);
        ok &= p.save(dir, 139);
    }
    for (int n = 140; n <= 142; ++n) {
        Picture p(kSmallImageSize, kSmallImageSize);
        lamp(p.cr(), 0, 0, kSmallImageSize, kSmallImageSize, "", n != 140,
             n == 142 ? kRed : kGreen, 6);
        ok &= p.save(dir, n);
    }
    {
        Picture p(kTapeMode.width(), 2 * kTapeMode.height());
        twoStateButton(p, kTapeMode, "TAPE", kGreen, 9, true);
        ok &= p.save(dir, 143);
    }
    {
        Picture p(kLampTapeOff.width(), 2 * kLampTapeOff.height());
        // Off comes first and on second, each 16 high. Bitmap 150 uses the same frame order and
        // size because it is laid over this one.
        lamp(p.cr(), 0, 0, kLampTapeOff.width(), kLampTapeOff.height(), "TAPE OFF", false, kRed,
             7.5);
        lamp(p.cr(), 0, kLampTapeOff.height(), kLampTapeOff.width(), kLampTapeOff.height(),
             "TAPE OFF", true, kRed, 7.5);
        ok &= p.save(dir, 144);
    }
    {
        Picture p(kRtz.width(), 2 * kRtz.height());
        twoStateButton(p, kRtz, "RTZ", kAmber, 10, true);
        ok &= p.save(dir, 145);
    }
    {
        Picture p(kNoteLatch.width(), 2 * kNoteLatch.height());
        twoStateButton(p, kNoteLatch, "LATCH", kAmber, 8.5, true);
        ok &= p.save(dir, 146);
    }
    {
        Picture p(kNote.width(), 2 * kNote.height());
        twoStateButton(p, kNote, "NOTE", kGreen, 9, true);
        ok &= p.save(dir, 147);
    }
    {
        // Tape rolling, tape recording, tape idle, direct, programmer.
        const char* frames[5] = {"ROLL", "REC", "TAPE", "DIRECT", "PROG"};
        // Runs parallel to the names above: entry i colours frame i, so both lists must change
        // together. The loop lights each frame, so the lamp has no off image.
        const Rgb colours[5] = {kGreen, kRed, kAmber, kCream, kAmber};
        Picture p(kModeLamp.width(), 5 * kModeLamp.height());
        for (int i = 0; i < 5; ++i)
            lamp(p.cr(), 0, i * kModeLamp.height(), kModeLamp.width(), kModeLamp.height(),
                 frames[i], true, colours[i], 8.5);
        ok &= p.save(dir, 148);
    }
    {
        Picture p(kArmStart.width(), 2 * kArmStart.height());
        twoStateButton(p, kArmStart, "ARM", kRed, 7.5, true);
        ok &= p.save(dir, 149);
    }
    {
        // Drawn over the tape-off lamp in the same place: the off frame stays clear so that
        // the lamp below shows through.
        Picture p(kLampSyncTest.width(), 2 * kLampSyncTest.height());
        // Only the second frame is drawn. Rows 0 to 15 keep the zero alpha of a new surface, which
        // the PNG preserves.
        lamp(p.cr(), 0, kLampSyncTest.height(), kLampSyncTest.width(), kLampSyncTest.height(),
             "SYNC TEST", true, kGreen, 7.5);
        ok &= p.save(dir, 150);
    }
    {
        Picture p(kTrackDigitWidth, kDigitCount * kTrackDigitHeight);
        // Cream at 55%, against full red in 152. Ghost 0 in both keeps the cell clear around the
        // strokes, so what lies below a number stays visible.
        trackDigits(p, dim(kCream, 0.55), 0.0);
        ok &= p.save(dir, 151);
    }
    {
        Picture p(kTrackDigitWidth, kDigitCount * kTrackDigitHeight);
        trackDigits(p, kRed, 0.0);
        ok &= p.save(dir, 152);
    }
    {
        Picture p(kArmRow0.width(), kArmRow0.height());
        // An opaque dark amber over the row, then a brighter bar 3 pixels wide at its left end.
        // The bar ends before the first track number, which starts 8 pixels in.
        setColour(p.cr(), dim(kAmber, 0.30));
        cairo_paint(p.cr());
        setColour(p.cr(), kAmber, 0.7);
        cairo_rectangle(p.cr(), 0, 0, 3, kArmRow0.height());
        cairo_fill(p.cr());
        ok &= p.save(dir, 153);
    }
    {
        Picture p(kRtz.width(), kRtz.height());
        // A single image the size of one RTZ button. It has the pressed shape of the second image
        // in 145 and differs just in its red light, so the two can alternate in place.
        buttonCap(p.cr(), 0, 0, kRtz.width(), kRtz.height(), "RTZ", true, true, kRed, 10);
        ok &= p.save(dir, 154);
    }
    {
        Picture p(kNoteLatch.width(), kNoteLatch.height());
        buttonCap(p.cr(), 0, 0, kNoteLatch.width(), kNoteLatch.height(), "LATCH", true, true,
                  kGreen, 8.5);
        ok &= p.save(dir, 155);
    }
    {
        Picture p(kArmStart.width(), kArmStart.height());
        buttonCap(p.cr(), 0, 0, kArmStart.width(), kArmStart.height(), "BUSY", true, true,
                  kAmber, 7.5);
        ok &= p.save(dir, 156);
    }
    return ok;
}

// ---------------------------------------------------------------------------------------
// Lockstep.

bool writeLockstep(const std::string& dir) {
    // Numbers start again at 128 here. The names therefore repeat those of the Deckhand set, and
    // the two folders must differ, or its background and first digit strip would be overwritten.
    bool ok = true;
    {
        Picture p(kLockstepWidth, kLockstepHeight);
        cairo_t* cr = p.cr();
        panel(cr, kLockstepWidth, kLockstepHeight);
        screw(cr, 8, 8);
        screw(cr, 8, kLockstepHeight - 8);
        screw(cr, kLockstepWidth - 8, 8);
        screw(cr, kLockstepWidth - 8, kLockstepHeight - 8);
        label(cr, "LOCKSTEP", 22, 18, 140, 22, 18, kCream, Align::Left);
        label(cr, "TAPE LATENCY ALIGN", 22, 42, 140, 12, 7.5, kGrey, Align::Left, false);
        label(cr, "CLICK TO BYPASS", 22, 54, 140, 10, 6.5, dim(kGrey, 0.7), Align::Left, false);
        window(cr, kLsLamp, 2);
        label(cr, "MACHINE", kLsModel.left, kLsModel.top - 13, 60, 10, 7, kGrey, Align::Left);
        label(cr, "SYNC", kLsSync.left, kLsSync.top - 13, 60, 10, 7, kGrey, Align::Left);
        window(cr, Box{kLsModel.left, kLsModel.top, kLsSync.right, kLsSync.bottom}, 2);
        label(cr, "OFFSET (SAMPLES)", kLsModel.left, kLsOffset.top - 1, kLsOffset.left - 6 -
              kLsModel.left, 10, 7, kGrey, Align::Right);
        window(cr, kLsOffset, 2);
        ok &= p.save(dir, 128);
    }
    {
        // Indicator states: 0 Tape, 1 Direct, 2 Programmer, 3 Bypass.
        const char* states[kLsLampStates] = {"TAPE", "DIRECT", "PROG", "BYPASS"};
        // Colour i belongs to state i. The array size comes from kLsLampStates, which also sets
        // the picture's height, so a fifth state needs the constant, a name and a colour.
        const Rgb colours[kLsLampStates] = {kGreen, kCream, kAmber, kRed};
        Picture p(kLsLamp.width(), kLsLampStates * kLsLampImageHeight);
        for (int i = 0; i < kLsLampStates; ++i)
            lamp(p.cr(), 0, i * kLsLampImageHeight, kLsLamp.width(), kLsLampImageHeight,
                 states[i], true, colours[i], 8);
        ok &= p.save(dir, 129);
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelvo-bitmaps <deckhand folder> <lockstep folder>\n");
        return 2;
    }
    // The Lockstep set is not drawn when a Deckhand file failed. Exit codes: 0 for success, 1 for
    // a file not written, 2 for wrong arguments.
    const bool ok = writeDeckhand(argv[1]) && writeLockstep(argv[2]);
    return ok ? 0 : 1;
}
