#pragma once

#include <vector>

#include "gui/CHostWindowClient.h"
#include "gui/CView.h"

typedef struct _cairo_surface cairo_surface_t;
class CHostWindow;
class PluginGUIEditor;
struct CColor;

// The editor's window content: an ordered list of views drawn over the frame's background
// into the host window's image. Views draw in the order they were added (a later one over an
// earlier one) and are hit in the reverse order. Without a host window (window null, or no
// toolkit host window behind it) the frame draws into an image of its own. Every operation
// runs on the user-interface thread.
class CFrame : public CView, public CHostWindowClient {
public:
    // window: the OS window (WindowRef) that the host handed over, or null.
    CFrame(const CRect& size, void* window, PluginGUIEditor* editor);
    ~CFrame() override;  // forgets the views it still holds

    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    // The frame does not take a reference on addView; removeView with forget drops the
    // creator's reference (deleting a view nobody else remembered).
    bool addView(CView* view);
    bool removeView(CView* view, bool withForget = true);
    bool removeAll(bool withForget = true);
    bool isChild(const CView* view) const;
    long getNbViews() const { return static_cast<long>(mViews.size()); }
    CView* getView(long index) const;

    // Dirty frame: the next idle draws all of it.
    void setDirty(bool dirty = true) override;
    bool isDirty() const override { return mDirty; }

    // Draws everything now (context: ignored, the frame uses its own).
    void draw(CDrawContext* context = nullptr) override;
    // Draws the part of the frame inside rect now.
    void drawRect(const CRect& rect);
    // Draws what changed: all of it when the frame is dirty, else every dirty view (with what
    // lies under and over it) and the places of removed views.
    void idle();

    // Mouse: to the topmost enabled view under the point; the moved and up events of a press
    // go to the view that took it. A press outside the view with the keyboard focus takes the
    // focus away first.
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    long onKeyDown(long key) override;  // to the focus view

    // The point of the latest mouse event, in frame pixels.
    bool getCurrentLocation(CPoint& where) const;

    void setFocusView(CView* view);  // the previous focus view looses its focus
    CView* getFocusView() const { return mFocusView; }

    PluginGUIEditor* getEditor() const { return mEditor; }
    void* getSystemWindow() const { return mWindow; }
    CHostWindow* getHostWindow() const { return mHost; }
    // The image the frame draws into, and one of its pixels (opaque).
    cairo_surface_t* getSurface() const;
    CColor getPixel(long x, long y) const;

    bool isTypeOf(const char* name) const override;  // "CFrame", "CView"
    CView* newCopy() const override { return nullptr; }  // frames are not copied

    // CHostWindowClient
    void hostMouseDown(const CPoint& where, long buttons) override;
    void hostMouseUp(const CPoint& where, long buttons) override;
    void hostMouseMoved(const CPoint& where, long buttons) override;
    void hostKeyDown(long key) override;
    void hostRedraw() override;
    void hostWindowClosed() override;

private:
    void drawArea(const CRect& area);
    void present(const CRect& area);
    void forgetView(CView* view);

    void* mWindow;
    PluginGUIEditor* mEditor;
    CHostWindow* mHost = nullptr;
    cairo_surface_t* mOwnSurface = nullptr;
    std::vector<CView*> mViews;
    std::vector<CRect> mPendingAreas;  // places of removed views, drawn at the next idle
    CView* mMouseDownView = nullptr;
    CView* mFocusView = nullptr;
    CPoint mLocation;
};
