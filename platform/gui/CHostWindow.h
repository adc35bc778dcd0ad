#pragma once

#include <functional>
#include <string>

#include "gui/CColor.h"
#include "gui/CPoint.h"
#include "gui/CRect.h"
#include "os/OSWindow.h"

typedef struct _cairo_surface cairo_surface_t;
class CHostWindowClient;
class COptionMenu;

// Chooses an entry of a pop-up menu when no user can: the entry index, or -1 to dismiss.
using CPopupMenuDriver = std::function<long(const COptionMenu& menu, const CPoint& where)>;

// The window that a host gives an editor: an image the editor's frame draws into, shown in a
// real X11 window when a display is present, or kept offscreen (headless) for tests and for
// hosts without a display. The host creates it with a size, wraps it in an OS window
// (getWindow) and hands that window's port to the plug-in; the frame finds this object again
// through OSGetWindowContent. The object crosses from the host into bundles that carry their
// own copy of the toolkit, so its whole interface is virtual.
//
// Every operation runs on the host's user-interface thread.
class CHostWindow {
public:
    // A window without a display.
    static CHostWindow* createHeadless(int width, int height);
    // A real window on the named X11 display (null: $DISPLAY); null when it cannot be opened.
    static CHostWindow* createOnDisplay(int width, int height, const char* title,
                                        const char* displayName = nullptr);
    // On $DISPLAY when it is set and can be opened, else headless.
    static CHostWindow* create(int width, int height, const char* title);

    virtual ~CHostWindow();  // closes the OS window; a bound frame is told first

    // The host's side.
    virtual WindowRef getWindow() const = 0;
    virtual GrafPtr getPort() const = 0;
    virtual int getWidth() const = 0;
    virtual int getHeight() const = 0;
    virtual void setSize(int width, int height) = 0;  // image cleared, frame told to redraw
    virtual bool hasDisplay() const = 0;
    virtual unsigned long getNativeWindow() const = 0;  // the X11 window id; 0 when headless
    // True once the window can be seen (at once headless; on a display after it was mapped).
    virtual bool isShown() const = 0;
    // True after the user asked the window manager to close the window.
    virtual bool isCloseRequested() const = 0;
    // Handles the pending display events (pointer, keys, exposure) and returns; call it from
    // the host's idle. Does nothing headless.
    virtual void processEvents() = 0;
    // Input as if it came from the user, in window pixels (buttons: kLButton, kRButton and
    // kControl bits; keys: characters and kKey* codes).
    virtual void mouseDown(const CPoint& where, long buttons) = 0;
    virtual void mouseUp(const CPoint& where, long buttons) = 0;
    virtual void mouseMoved(const CPoint& where, long buttons) = 0;
    virtual void keyDown(long key) = 0;
    void typeText(const char* text);  // keyDown for each character
    void click(const CPoint& where, long buttons = 2);  // down and up at where
    // Who chooses from a pop-up menu. Without a driver a headless window dismisses every
    // menu and a window on a display lets the user choose; with one, the driver chooses.
    virtual void setPopupMenuDriver(CPopupMenuDriver driver) = 0;
    // True while a pop-up menu is shown (another thread may ask).
    virtual bool isPopupMenuOpen() const = 0;
    // The pixels the window shows (opaque), and a PNG copy of them.
    virtual CColor getPixel(int x, int y) const = 0;
    virtual bool savePNG(const char* path) const = 0;

    // The frame's side.
    virtual void attachClient(CHostWindowClient* client, int width, int height) = 0;
    virtual void detachClient(CHostWindowClient* client) = 0;
    virtual cairo_surface_t* getSurface() const = 0;
    // The frame has drawn the pixels of rect into the image: show them.
    virtual void present(const CRect& rect) = 0;
    // Shows the menu with its top-left corner at where and returns the index of the chosen
    // entry, or -1 when the menu was dismissed. Disabled entries and separators cannot be
    // chosen.
    virtual long runPopupMenu(const COptionMenu& menu, const CPoint& where) = 0;
};
