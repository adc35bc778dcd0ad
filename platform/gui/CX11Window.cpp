/*
 * Runs a window on an X11 server as a view of an image in memory: drawing goes into the image, and
 * present copies rectangles of it to the screen. Input takes the other way: processEvents drains
 * the queue, and handleEvent turns events into the base class's mouse and key calls or sets the
 * shown and close flags. presentPopupMenu reads the same queue in its own loop until the menu
 * closes, painting into the shared image, so it must put back the pixels it covered. open checks
 * the pixel format first, since present copies without conversion.
 */
#include "CX11Window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <vector>

#include "gui/CDrawContext.h"
#include "gui/CFontDesc.h"
#include "gui/CHostWindowClient.h"
#include "gui/COptionMenu.h"
#include "gui/CView.h"

namespace {

long buttonsFromState(unsigned int state) {
    long buttons = 0;
    if (state & Button1Mask) buttons |= kLButton;
    if (state & Button3Mask) buttons |= kRButton;
    if (state & ControlMask) buttons |= kControl;
    return buttons;
}

// Named keys are matched by keysym before the text is looked at, because Return, Escape and
// Backspace yield control characters that the printable range 32 to 126 would reject. -1 stands
// for a key with no use here, and handleEvent drops it.
long keyFromEvent(XKeyEvent& event) {
    char text[8] = {0};
    KeySym keysym = 0;
    const int length = XLookupString(&event, text, sizeof(text), &keysym, nullptr);
    switch (keysym) {
        case XK_Return:
        case XK_KP_Enter:
            return kKeyReturn;
        case XK_Escape:
            return kKeyEscape;
        case XK_BackSpace:
            return kKeyBackspace;
        case XK_Delete:
            return kKeyDelete;
        default:
            break;
    }
    if (length == 1 && text[0] >= 32 && text[0] < 127) return text[0];
    return -1;
}

// The lowest address of the number 1 holds the 1 only when the low byte comes first; present needs
// this to label the byte order of its pixels.
bool littleEndian() {
    const unsigned int probe = 1;
    return *reinterpret_cast<const unsigned char*>(&probe) == 1;
}

// Menu layout, in window pixels.
constexpr long kEntryHeight = 18;
constexpr long kSeparatorHeight = 7;
constexpr long kCheckColumn = 18;
constexpr long kRightMargin = 12;

struct MenuLayout {
    CRect bounds;
    std::vector<CRect> entries;
};

// Width is the widest label plus 18 for the tick and 12 at the right, at least 60; height starts
// at 2 for the border rows. Two entries around a separator give 2 + 18 + 7 + 18 = 45.
MenuLayout layoutMenu(const COptionMenu& menu, const CPoint& where, int windowWidth,
                      int windowHeight, CDrawContext& context) {
    MenuLayout layout;
    long width = 60;
    long height = 2;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        if (!(menu.getEntryFlags(i) & COptionMenu::kSeparator)) {
            width = std::max(width, context.getStringWidth(menu.getEntryText(i)) + kCheckColumn +
                                        kRightMargin);
        }
        height += (menu.getEntryFlags(i) & COptionMenu::kSeparator) ? kSeparatorHeight
                                                                    : kEntryHeight;
    }
    CPoint origin = where;
    // A menu that would overrun is pushed back against the edge: 100 wide at x 350 in a 400 window
    // moves to 300. One larger than the window starts at 0 and runs past the far edge, which is
    // why presentPopupMenu clips the bounds.
    if (origin.x + width > windowWidth) origin.x = std::max<long>(0, windowWidth - width);
    if (origin.y + height > windowHeight) origin.y = std::max<long>(0, windowHeight - height);
    layout.bounds = CRect(origin, width, height);
    // Rows start one pixel in, so that a filled highlight leaves the border visible.
    long y = origin.y + 1;
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        const long h = (menu.getEntryFlags(i) & COptionMenu::kSeparator) ? kSeparatorHeight
                                                                         : kEntryHeight;
        layout.entries.push_back(CRect(origin.x + 1, y, origin.x + width - 1, y + h));
        y += h;
    }
    return layout;
}

// Repaints the whole menu each time, which wipes the previous highlight; nothing else erases it.
void drawMenu(const COptionMenu& menu, const MenuLayout& layout, long hover,
              CDrawContext& context) {
    context.setFillColor(CColor{236, 236, 236, 255});
    context.fillRect(layout.bounds);
    context.setLineWidth(1);
    context.setFrameColor(CColor{96, 96, 96, 255});
    context.drawRect(layout.bounds);
    for (long i = 0; i < menu.getNbEntries(); ++i) {
        const CRect& r = layout.entries[static_cast<size_t>(i)];
        if (menu.getEntryFlags(i) & COptionMenu::kSeparator) {
            const long y = r.top + r.height() / 2;
            context.setFrameColor(CColor{176, 176, 176, 255});
            context.moveTo(CPoint(r.left + 4, y));
            context.lineTo(CPoint(r.right - 5, y));
            continue;
        }
        const bool selectable = menu.isSelectableEntry(i);
        if (i == hover && selectable) {
            context.setFillColor(CColor{56, 108, 200, 255});
            context.fillRect(r);
        }
        const CColor text = !selectable ? CColor{150, 150, 150, 255}
                            : (i == hover) ? kWhiteCColor
                                           : kBlackCColor;
        if (menu.isCheckedEntry(i)) {
            context.setFrameColor(text);
            // The tick spans x 4 to 12, inside the 18 pixels kept for it. The line width goes back
            // to 1 afterwards, or later separators would come out 2 thick.
            context.setLineWidth(2);
            const long cy = r.top + r.height() / 2;
            context.moveTo(CPoint(r.left + 4, cy));
            context.lineTo(CPoint(r.left + 7, cy + 3));
            context.lineTo(CPoint(r.left + 12, cy - 4));
            context.setLineWidth(1);
        }
        context.setFontColor(text);
        CRect textRect(r);
        textRect.left += kCheckColumn;
        context.drawString(menu.getEntryText(i), textRect, kLeftText, true);
    }
}

// -1 means no row, which includes points on the border inside the bounds. Separators and greyed
// rows do return their index, so whether a row can be chosen is a separate test.
long entryAt(const MenuLayout& layout, const CPoint& where) {
    for (size_t i = 0; i < layout.entries.size(); ++i) {
        if (layout.entries[i].pointInside(where)) return static_cast<long>(i);
    }
    return -1;
}

}  // namespace

CX11Window* CX11Window::open(int width, int height, const char* title, const char* displayName) {
    Display* display = XOpenDisplay(displayName);
    if (!display) return nullptr;
    const int screen = DefaultScreen(display);
    Visual* visual = DefaultVisual(display, screen);
    // present sends the image's 32-bit pixels as they are, so red, green and blue must sit at
    // 0xRRGGBB in the visual; with other masks the colours would come out wrong.
    if (DefaultDepth(display, screen) != 24 || visual->red_mask != 0xff0000 ||
        visual->green_mask != 0x00ff00 || visual->blue_mask != 0x0000ff) {
        XCloseDisplay(display);
        return nullptr;
    }
    return new CX11Window(display, width, height, title);
}

CX11Window::CX11Window(Display* display, int width, int height, const char* title)
    : CHeadlessWindow(width, height), mDisplay(display) {
    const int screen = DefaultScreen(mDisplay);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(mDisplay, screen);
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | KeyPressMask | StructureNotifyMask;
    const Window window = XCreateWindow(mDisplay, RootWindow(mDisplay, screen), 0, 0,
                                        static_cast<unsigned>(mWidth),
                                        static_cast<unsigned>(mHeight), 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel | CWEventMask,
                                        &attributes);
    mXWindow = window;
    XStoreName(mDisplay, window, title ? title : "");
    // Registering WM_DELETE_WINDOW turns the close button into a ClientMessage carrying this atom;
    // without it the window manager may simply cut the connection.
    Atom deleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    mDeleteAtom = deleteAtom;
    XSetWMProtocols(mDisplay, window, &deleteAtom, 1);
    mGC = XCreateGC(mDisplay, window, 0, nullptr);
    XMapWindow(mDisplay, window);
    XFlush(mDisplay);
}

// The client is told while window and connection still exist; the GC and the window go before the
// connection they were made on.
CX11Window::~CX11Window() {
    if (mClient) {
        mClient->hostWindowClosed();
        mClient = nullptr;
    }
    XFreeGC(mDisplay, static_cast<GC>(mGC));
    XDestroyWindow(mDisplay, mXWindow);
    XCloseDisplay(mDisplay);
}

void CX11Window::resizeWindow(int width, int height) {
    // The X window follows only when resizeImage returns true, and takes mWidth and mHeight as
    // they stand afterwards rather than the arguments, so that image and window agree.
    if (resizeImage(width, height)) {
        XResizeWindow(mDisplay, mXWindow, static_cast<unsigned>(mWidth),
                      static_cast<unsigned>(mHeight));
        XFlush(mDisplay);
    }
}

void CX11Window::setSize(int width, int height) {
    const int oldWidth = mWidth;
    const int oldHeight = mHeight;
    resizeWindow(width, height);
    if ((oldWidth != mWidth || oldHeight != mHeight) && mClient) mClient->hostRedraw();
}

void CX11Window::attachClient(CHostWindowClient* client, int width, int height) {
    // The client is attached at the current size and the window resized after; unlike setSize,
    // this asks for no hostRedraw. A zero or negative size keeps the window as it is.
    CHeadlessWindow::attachClient(client, mWidth, mHeight);
    if (width > 0 && height > 0) resizeWindow(width, height);
}

void CX11Window::present(const CRect& rect) {
    CRect area = rect.intersect(CRect(0, 0, mWidth, mHeight));
    if (area.isEmpty() || !mSurface) return;
    // cairo may hold back drawing; the flush makes it reach the memory read below.
    cairo_surface_flush(mSurface);
    const int screen = DefaultScreen(mDisplay);
    XImage* image = XCreateImage(mDisplay, DefaultVisual(mDisplay, screen), 24, ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(mSurface)),
                                 static_cast<unsigned>(mWidth), static_cast<unsigned>(mHeight), 32,
                                 cairo_image_surface_get_stride(mSurface));
    if (!image) return;
    // cairo keeps pixels as native 32-bit words, while XCreateImage assumed the server's byte
    // order. After the field changes, XInitImage must run to match the image's pixel functions to
    // it; XPutImage swaps bytes where the server differs.
    image->byte_order = littleEndian() ? LSBFirst : MSBFirst;
    XInitImage(image);
    XPutImage(mDisplay, mXWindow, static_cast<GC>(mGC), image, static_cast<int>(area.left),
              static_cast<int>(area.top), static_cast<int>(area.left), static_cast<int>(area.top),
              static_cast<unsigned>(area.width()), static_cast<unsigned>(area.height()));
    image->data = nullptr;  // the pixels belong to the cairo image
    XDestroyImage(image);
    XFlush(mDisplay);
}

void CX11Window::handleEvent(void* pointer) {
    XEvent& event = *static_cast<XEvent*>(pointer);
    switch (event.type) {
        case Expose: {
            mShown = true;
            const XExposeEvent& e = event.xexpose;
            present(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
            break;
        }
        case MapNotify:
            break;
        case ButtonPress: {
            // X reports the state from just before the event, so the pressed button is missing
            // from it and comes from the button field instead; only Control is taken over. Control
            // with a left click gives kControl | kLButton.
            long buttons = buttonsFromState(event.xbutton.state) & kControl;
            if (event.xbutton.button == Button1) buttons |= kLButton;
            else if (event.xbutton.button == Button3) buttons |= kRButton;
            else break;  // wheel and middle button: not the toolkit's
            mouseDown(CPoint(event.xbutton.x, event.xbutton.y), buttons);
            break;
        }
        case ButtonRelease: {
            if (event.xbutton.button != Button1 && event.xbutton.button != Button3) break;
            // On release the state still contains the button going up, hence the mask.
            mouseUp(CPoint(event.xbutton.x, event.xbutton.y),
                    buttonsFromState(event.xbutton.state) & kControl);
            break;
        }
        case MotionNotify:
            mouseMoved(CPoint(event.xmotion.x, event.xmotion.y),
                       buttonsFromState(event.xmotion.state));
            break;
        case KeyPress: {
            const long key = keyFromEvent(event.xkey);
            if (key >= 0) keyDown(key);
            break;
        }
        case ClientMessage:
            if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom) {
                mCloseRequested = true;
            }
            break;
        default:
            break;
    }
}

void CX11Window::processEvents() {
    while (XPending(mDisplay) > 0) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        handleEvent(&event);
    }
}

// A modal loop on the window's events: the menu is drawn over the frame's image and the
// covered pixels are put back when it closes.
long CX11Window::presentPopupMenu(const COptionMenu& menu, const CPoint& where) {
    if (!mSurface || menu.getNbEntries() == 0) return -1;
    CFontDesc font("Sans", 12);
    CDrawContext context(mSurface);
    context.setFont(&font);
    const MenuLayout layout = layoutMenu(menu, where, mWidth, mHeight, context);
    const CRect area = layout.bounds.intersect(CRect(0, 0, mWidth, mHeight));
    if (area.isEmpty()) return -1;

    // Copy of the covered pixels, taken before the first drawMenu. The offset maps the corner of
    // area to 0, 0: with area.left 300, image column 300 lands in column 0, and the restore below
    // shifts it back by 300.
    cairo_surface_t* saved =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(area.width()),
                                   static_cast<int>(area.height()));
    {
        cairo_t* cr = cairo_create(saved);
        cairo_set_source_surface(cr, mSurface, -static_cast<double>(area.left),
                                 -static_cast<double>(area.top));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        cairo_destroy(cr);
    }

    long hover = -1;
    drawMenu(menu, layout, hover, context);
    present(area);
    long chosen = -1;
    bool done = false;
    // XNextEvent blocks, so the caller waits here until a choice, a dismissal or a close request.
    while (!done) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        switch (event.type) {
            case Expose:
                mShown = true;
                // The image already contains the menu, so one copy restores both.
                present(CRect(0, 0, mWidth, mHeight));
                break;
            case MotionNotify: {
                const long now = entryAt(layout, CPoint(event.xmotion.x, event.xmotion.y));
                if (now != hover) {
                    hover = now;
                    drawMenu(menu, layout, hover, context);
                    present(area);
                }
                break;
            }
            case ButtonPress: {
                const CPoint at(event.xbutton.x, event.xbutton.y);
                if (!layout.bounds.pointInside(at)) {
                    done = true;  // a click outside dismisses
                } else {
                    const long index = entryAt(layout, at);
                    // A click on a separator or a disabled entry leaves the menu open.
                    if (menu.isSelectableEntry(index)) {
                        chosen = index;
                        done = true;
                    }
                }
                break;
            }
            case KeyPress:
                if (keyFromEvent(event.xkey) == kKeyEscape) done = true;
                break;
            case ClientMessage:
                if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom) {
                    mCloseRequested = true;
                    done = true;
                }
                break;
            default:
                break;  // the release of the opening click and everything else
        }
    }

    cairo_t* cr = cairo_create(mSurface);
    cairo_set_source_surface(cr, saved, static_cast<double>(area.left),
                             static_cast<double>(area.top));
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(saved);
    present(area);
    return chosen;
}
