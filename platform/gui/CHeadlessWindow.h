#pragma once

#include <atomic>

#include "gui/CHostWindow.h"

// The host window without a display: the image lives in memory only. Also the base of the
// X11 window, which shows the same image. User-interface thread (isPopupMenuOpen: any).
class CHeadlessWindow : public CHostWindow {
public:
    CHeadlessWindow(int width, int height);
    ~CHeadlessWindow() override;

    WindowRef getWindow() const override { return mWindow; }
    GrafPtr getPort() const override { return GetWindowPort(mWindow); }
    int getWidth() const override { return mWidth; }
    int getHeight() const override { return mHeight; }
    void setSize(int width, int height) override;
    bool hasDisplay() const override { return false; }
    unsigned long getNativeWindow() const override { return 0; }
    bool isShown() const override { return true; }
    bool isCloseRequested() const override { return false; }
    void processEvents() override {}
    void mouseDown(const CPoint& where, long buttons) override;
    void mouseUp(const CPoint& where, long buttons) override;
    void mouseMoved(const CPoint& where, long buttons) override;
    void keyDown(long key) override;
    void setPopupMenuDriver(CPopupMenuDriver driver) override { mDriver = std::move(driver); }
    bool isPopupMenuOpen() const override { return mMenuOpen.load(std::memory_order_acquire); }
    CColor getPixel(int x, int y) const override;
    bool savePNG(const char* path) const override;

    void attachClient(CHostWindowClient* client, int width, int height) override;
    void detachClient(CHostWindowClient* client) override;
    cairo_surface_t* getSurface() const override { return mSurface; }
    void present(const CRect&) override {}
    long runPopupMenu(const COptionMenu& menu, const CPoint& where) override;

protected:
    // Replaces the image by a cleared one of the new size; true when the size changed.
    bool resizeImage(int width, int height);
    // The menu as the user sees it, chosen by the display's pointer; headless: dismissed.
    virtual long presentPopupMenu(const COptionMenu& menu, const CPoint& where);

    WindowRef mWindow;
    cairo_surface_t* mSurface = nullptr;
    int mWidth = 0;
    int mHeight = 0;
    CHostWindowClient* mClient = nullptr;
    CPopupMenuDriver mDriver;
    std::atomic<bool> mMenuOpen{false};
};
