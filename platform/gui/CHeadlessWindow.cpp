/*
 * Keeps a window's image in memory and relays input to at most one attached client. The image is
 * replaced only when its size changes; a surface pointer obtained earlier is then no longer valid,
 * so it has to be fetched anew for drawing. Input without a client is dropped. Pop-up menus go to
 * the driver if there is one, else to the virtual presentPopupMenu().
 */
#include "CHeadlessWindow.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/CHostWindowClient.h"
#include "gui/COptionMenu.h"

CHeadlessWindow::CHeadlessWindow(int width, int height) : mWindow(OSNewWindow(this)) {
    resizeImage(width, height);
}

CHeadlessWindow::~CHeadlessWindow() {
    // The client is told first, while the image still exists, so that it stops using a surface
    // about to be destroyed.
    if (mClient) mClient->hostWindowClosed();
    OSDisposeWindow(mWindow);
    if (mSurface) cairo_surface_destroy(mSurface);
}

bool CHeadlessWindow::resizeImage(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (mSurface && width == mWidth && height == mHeight) return false;
    if (mSurface) cairo_surface_destroy(mSurface);
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    mWidth = width;
    mHeight = height;
    return true;
}

void CHeadlessWindow::setSize(int width, int height) {
    if (resizeImage(width, height) && mClient) mClient->hostRedraw();
}

void CHeadlessWindow::mouseDown(const CPoint& where, long buttons) {
    if (mClient) mClient->hostMouseDown(where, buttons);
}

void CHeadlessWindow::mouseUp(const CPoint& where, long buttons) {
    if (mClient) mClient->hostMouseUp(where, buttons);
}

void CHeadlessWindow::mouseMoved(const CPoint& where, long buttons) {
    if (mClient) mClient->hostMouseMoved(where, buttons);
}

void CHeadlessWindow::keyDown(long key) {
    if (mClient) mClient->hostKeyDown(key);
}

CColor CHeadlessWindow::getPixel(int x, int y) const {
    if (!mSurface || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return kTransparentCColor;
    cairo_surface_flush(mSurface);
    const unsigned char* data = cairo_image_surface_get_data(mSurface);
    uint32_t pixel;
    std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(mSurface) + x * 4, 4);
    return CColor{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                  static_cast<unsigned char>(pixel), 255};
}

bool CHeadlessWindow::savePNG(const char* path) const {
    if (!mSurface || !path) return false;
    cairo_surface_flush(mSurface);
    return cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

// The frame's size becomes the window's: the host sized the window from the editor's
// rectangle already, so this changes nothing in the usual case.
void CHeadlessWindow::attachClient(CHostWindowClient* client, int width, int height) {
    if (mClient && mClient != client) mClient->hostWindowClosed();
    mClient = client;
    // No hostRedraw() follows, unlike in setSize(): CFrame attaches from its constructor and is
    // not fully built yet.
    if (width > 0 && height > 0) resizeImage(width, height);
}

void CHeadlessWindow::detachClient(CHostWindowClient* client) {
    if (mClient == client) mClient = nullptr;
}

long CHeadlessWindow::runPopupMenu(const COptionMenu& menu, const CPoint& where) {
    // The flag is written and tested on the same thread here, so a relaxed load is enough; the
    // release stores pair with the acquire load in isPopupMenuOpen(), which other threads may
    // call.
    if (mMenuOpen.load(std::memory_order_relaxed)) return -1;  // one menu at a time
    mMenuOpen.store(true, std::memory_order_release);
    const long chosen = mDriver ? mDriver(menu, where) : presentPopupMenu(menu, where);
    mMenuOpen.store(false, std::memory_order_release);
    // A driver may return any number; an index the menu does not accept as selectable counts as
    // dismissed.
    return menu.isSelectableEntry(chosen) ? chosen : -1;
}

long CHeadlessWindow::presentPopupMenu(const COptionMenu&, const CPoint&) { return -1; }
