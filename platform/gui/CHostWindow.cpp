/*
 * Picks the window implementation for a host, falling back from the X11 display to a headless
 * image, and builds typing and clicking out of the virtual input calls.
 */
#include "gui/CHostWindow.h"

#include <cstdlib>

#include "CHeadlessWindow.h"
#include "CX11Window.h"
#include "gui/CView.h"

CHostWindow::~CHostWindow() = default;

CHostWindow* CHostWindow::createHeadless(int width, int height) {
    return new CHeadlessWindow(width, height);
}

CHostWindow* CHostWindow::createOnDisplay(int width, int height, const char* title,
                                          const char* displayName) {
    return CX11Window::open(width, height, title, displayName);
}

CHostWindow* CHostWindow::create(int width, int height, const char* title) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) {
        if (CHostWindow* window = createOnDisplay(width, height, title, display)) return window;
    }
    return createHeadless(width, height);
}

void CHostWindow::typeText(const char* text) {
    if (!text) return;
    // The cast keeps bytes above 127 positive: 0xE9 arrives as 233, not as a negative key.
    for (const char* c = text; *c; ++c) keyDown(static_cast<unsigned char>(*c));
}

void CHostWindow::click(const CPoint& where, long buttons) {
    mouseDown(where, buttons);
    // The release keeps modifier bits but carries neither button bit.
    mouseUp(where, buttons & ~kLButton & ~kRButton);
}
