#pragma once

#include "CHeadlessWindow.h"

typedef struct _XDisplay Display;

// The host window on an X11 display: shows the frame's image (it keeps the headless image and
// puts the drawn parts on the screen), turns the pointer and the keys into the toolkit's
// events, and shows pop-up menus in the window (a click on an entry chooses it, a click
// outside or Escape dismisses the menu). User-interface thread.
class CX11Window : public CHeadlessWindow {
public:
    // Null when the display cannot be opened or has no 24-bit true-colour visual.
    static CX11Window* open(int width, int height, const char* title, const char* displayName);
    ~CX11Window() override;

    void setSize(int width, int height) override;
    bool hasDisplay() const override { return true; }
    unsigned long getNativeWindow() const override { return mXWindow; }
    bool isShown() const override { return mShown; }
    bool isCloseRequested() const override { return mCloseRequested; }
    void processEvents() override;
    void attachClient(CHostWindowClient* client, int width, int height) override;
    void present(const CRect& rect) override;

protected:
    long presentPopupMenu(const COptionMenu& menu, const CPoint& where) override;

private:
    CX11Window(Display* display, int width, int height, const char* title);
    void handleEvent(void* event);  // an XEvent
    void resizeWindow(int width, int height);

    Display* mDisplay;
    unsigned long mXWindow = 0;
    void* mGC = nullptr;
    unsigned long mDeleteAtom = 0;
    bool mShown = false;
    bool mCloseRequested = false;
};
