/*
 * Routes drawing, mouse and key input between a host window and a list of views. Changes collect
 * as dirty flags and pending rectangles until idle() turns them into areas; each is repainted from
 * the background up, then handed to the host to be shown. The view that took a press and the one
 * with the focus are held as raw pointers, which forgetView() clears before a view can go away.
 * When the host window closes, drawing continues on an image the frame owns.
 */
#include "gui/CFrame.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CColor.h"
#include "gui/CDrawContext.h"
#include "gui/CHostWindow.h"
#include "os/OSWindow.h"

CFrame::CFrame(const CRect& size, void* window, PluginGUIEditor* editor)
    : CView(size), mWindow(window), mEditor(editor) {
    mHost = window ? static_cast<CHostWindow*>(OSGetWindowContent(static_cast<WindowRef>(window)))
                   : nullptr;
    if (mHost) {
        mHost->attachClient(this, static_cast<int>(size.right), static_cast<int>(size.bottom));
    } else {
        // mHost is already null here, so this call only creates the frame's own image.
        hostWindowClosed();
    }
}

CFrame::~CFrame() {
    removeAll(true);
    // hostWindowClosed() nulls mHost, so a frame that outlives its window does not call into it
    // here.
    if (mHost) mHost->detachClient(this);
    if (mOwnSurface) cairo_surface_destroy(mOwnSurface);
}

bool CFrame::addView(CView* view) {
    if (!view || view == this || isChild(view)) return false;
    mViews.push_back(view);
    view->attached(this);
    mPendingAreas.push_back(view->getViewSize());
    return true;
}

// Runs before the view may be deleted: the press and focus pointers are dropped first so no later
// event reaches it, and its rectangle is queued so the next idle repaints what it covered.
void CFrame::forgetView(CView* view) {
    if (mMouseDownView == view) mMouseDownView = nullptr;
    if (mFocusView == view) mFocusView = nullptr;
    mPendingAreas.push_back(view->getViewSize());
    view->removed(this);
}

bool CFrame::removeView(CView* view, bool withForget) {
    auto found = std::find(mViews.begin(), mViews.end(), view);
    if (found == mViews.end()) return false;
    // Off the list before the callbacks run, so isChild() already answers false for it inside
    // removed().
    mViews.erase(found);
    forgetView(view);
    if (withForget) view->forget();
    return true;
}

bool CFrame::removeAll(bool withForget) {
    std::vector<CView*> views;
    // Swapping empties the member list first, so a callback that adds or removes views cannot
    // disturb this loop.
    views.swap(mViews);
    for (CView* view : views) {
        forgetView(view);
        if (withForget) view->forget();
    }
    return true;
}

bool CFrame::isChild(const CView* view) const {
    return view && std::find(mViews.begin(), mViews.end(), view) != mViews.end();
}

CView* CFrame::getView(long index) const {
    if (index < 0 || index >= getNbViews()) return nullptr;
    return mViews[static_cast<size_t>(index)];
}

void CFrame::setDirty(bool dirty) { mDirty = dirty; }

cairo_surface_t* CFrame::getSurface() const { return mHost ? mHost->getSurface() : mOwnSurface; }

CColor CFrame::getPixel(long x, long y) const {
    cairo_surface_t* surface = getSurface();
    if (!surface) return kTransparentCColor;
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    if (x < 0 || y < 0 || x >= width || y >= height) return kTransparentCColor;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    uint32_t pixel;
    // An RGB24 pixel is a native-endian 32-bit word with red in bits 16 to 23; 0x00FF8040 gives
    // 255, 128, 64. The top byte is unused, hence the fixed 255 for alpha.
    std::memcpy(&pixel, data + y * cairo_image_surface_get_stride(surface) + x * 4, 4);
    return CColor{static_cast<unsigned char>(pixel >> 16), static_cast<unsigned char>(pixel >> 8),
                  static_cast<unsigned char>(pixel), 255};
}

// Draws the frame's background and every view that meets area, in add order, each limited
// to its own rectangle and to area.
void CFrame::drawArea(const CRect& area) {
    cairo_surface_t* surface = getSurface();
    if (!surface || area.isEmpty()) return;
    {
        CDrawContext context(surface);
        context.setClipRect(area);
        if (mBackground) {
            mBackground->draw(&context, area, CPoint(area.left, area.top));
        } else {
            context.setFillColor(kBlackCColor);
            context.fillRect(area);
        }
    }
    // Indexes, not iterators: a view's draw may not change the list, but be safe if it does.
    for (size_t i = 0; i < mViews.size(); ++i) {
        CView* view = mViews[i];
        const CRect& size = view->getViewSize();
        if (size.isEmpty() || !size.rectOverlap(area)) continue;
        CDrawContext context(surface);
        // A view at (10, 10, 50, 50) with area (0, 0, 30, 30) draws only into (10, 10, 30, 30).
        context.setClipRect(size.intersect(area));
        view->draw(&context);
    }
    cairo_surface_flush(surface);
}

void CFrame::present(const CRect& area) {
    if (mHost && !area.isEmpty()) mHost->present(area);
}

void CFrame::draw(CDrawContext*) {
    const CRect all(0, 0, mSize.right, mSize.bottom);
    // Cleared before drawing, so a setDirty() on the frame made while views draw survives to the
    // next idle.
    mPendingAreas.clear();
    mDirty = false;
    drawArea(all);
    present(all);
}

void CFrame::drawRect(const CRect& rect) {
    const CRect area = rect.intersect(CRect(0, 0, mSize.right, mSize.bottom));
    drawArea(area);
    present(area);
}

void CFrame::idle() {
    if (mDirty) {
        draw();
        return;
    }
    // Collect every area first: drawing one area clears the dirty state of the views that it
    // only partly covers.
    std::vector<CRect> areas;
    // Taking the list leaves it empty, so places queued while drawing wait for the next idle.
    areas.swap(mPendingAreas);
    for (CView* view : mViews) {
        if (view->isDirty() && !view->getViewSize().isEmpty()) areas.push_back(view->getViewSize());
    }
    const CRect all(0, 0, mSize.right, mSize.bottom);
    for (const CRect& area : areas) {
        drawRect(area.intersect(all));
    }
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const long& buttons) {
    mLocation = where;
    if (mFocusView && !mFocusView->getViewSize().pointInside(where)) setFocusView(nullptr);
    mMouseDownView = nullptr;
    // Topmost first. A handler may add or remove views, so the index is checked each time.
    for (long i = getNbViews() - 1; i >= 0; --i) {
        // With five views, a handler at index 4 that removes two and declines the press leaves
        // three; index 3 is then skipped and the search goes on at 2.
        if (i >= getNbViews()) continue;
        CView* view = mViews[static_cast<size_t>(i)];
        if (!view->getMouseEnabled() || !view->getViewSize().pointInside(where)) continue;
        CPoint local = where;
        const CMouseEventResult result = view->onMouseDown(local, buttons);
        if (result == kMouseEventNotHandled) continue;
        // Only kMouseEventHandled captures the later move and up events; a different result that
        // is not a refusal ends the search without capture. isChild() compares pointers only, so
        // it works even if the handler removed and deleted the view.
        if (result == kMouseEventHandled && isChild(view)) mMouseDownView = view;
        return result;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const long& buttons) {
    mLocation = where;
    CView* view = mMouseDownView;
    mMouseDownView = nullptr;
    if (!view) return kMouseEventNotHandled;
    CPoint local = where;
    return view->onMouseUp(local, buttons);
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const long& buttons) {
    mLocation = where;
    if (!mMouseDownView) return kMouseEventNotHandled;
    CPoint local = where;
    return mMouseDownView->onMouseMoved(local, buttons);
}

long CFrame::onKeyDown(long key) { return mFocusView ? mFocusView->onKeyDown(key) : -1; }

bool CFrame::getCurrentLocation(CPoint& where) const {
    where = mLocation;
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == mFocusView) return;
    // The new focus is stored before looseFocus() runs, so a handler that calls setFocusView()
    // with the same view returns at once instead of recursing.
    CView* previous = mFocusView;
    mFocusView = view;
    if (previous) previous->looseFocus();
}

bool CFrame::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CFrame") == 0) || CView::isTypeOf(name);
}

void CFrame::hostMouseDown(const CPoint& where, long buttons) {
    CPoint point = where;
    onMouseDown(point, buttons);
}

void CFrame::hostMouseUp(const CPoint& where, long buttons) {
    CPoint point = where;
    onMouseUp(point, buttons);
}

void CFrame::hostMouseMoved(const CPoint& where, long buttons) {
    CPoint point = where;
    onMouseMoved(point, buttons);
}

void CFrame::hostKeyDown(long key) { onKeyDown(key); }

void CFrame::hostRedraw() { draw(); }

// Without a host window the frame keeps an image of its own, so drawing goes on.
void CFrame::hostWindowClosed() {
    mHost = nullptr;
    // An image made earlier is kept, so a repeated call leaks nothing. Sizes below 1 are raised,
    // so a 0 by 0 frame still gets a 1 by 1 image.
    if (!mOwnSurface) {
        mOwnSurface = cairo_image_surface_create(
            CAIRO_FORMAT_RGB24, static_cast<int>(std::max<CCoord>(mSize.right, 1)),
            static_cast<int>(std::max<CCoord>(mSize.bottom, 1)));
    }
}
