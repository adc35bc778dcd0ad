#pragma once

#include "gui/CPoint.h"
#include "gui/CRect.h"
#include "gui/CReferenceCounter.h"

class CBitmap;
class CDrawContext;
class CFrame;

// Mouse buttons and modifiers, as bits of the buttons argument of the mouse operations.
enum {
    kLButton = 2,
    kRButton = 8,
    kControl = 32,
};

// Results of the mouse operations. After kMouseEventHandled from onMouseDown the view gets
// the moved and up events of that press; after kMouseDownEventHandledButDontNeedMovedOrUpEvents
// it does not; after kMouseEventNotHandled the press goes on to the view below.
enum CMouseEventResult {
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3,
};

// Keys for onKeyDown besides the printable characters, which arrive as their character code.
enum {
    kKeyBackspace = 8,
    kKeyReturn = 13,
    kKeyEscape = 27,
    kKeyDelete = 127,
};

// A rectangle of the frame that draws itself and may take the mouse. Rectangles are in frame
// pixels. Views are reference counted: the creator holds the first reference; a frame's
// removeView with forget drops one. All operations run on the user-interface thread.
class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);
    CView(const CView& other);  // copies the settings; the copy belongs to no frame
    CView& operator=(const CView&) = delete;
    ~CView() override;  // forgets the background; leaves the frame first if still in one

    // Drawing. The default draws the background from the back offset over the view's rect.
    virtual void draw(CDrawContext* context);
    virtual void setDirty(bool dirty = true) { mDirty = dirty; }
    virtual bool isDirty() const { return mDirty; }

    // Mouse and keyboard; where is in frame pixels.
    virtual CMouseEventResult onMouseDown(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const long& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const long& buttons);
    virtual long onKeyDown(long key);  // 1 when used, -1 when not
    virtual void takeFocus() {}
    virtual void looseFocus() {}
    void setMouseEnabled(bool enabled) { mMouseEnabled = enabled; }
    bool getMouseEnabled() const { return mMouseEnabled; }

    // Background picture (remembered while shown) and the point of it drawn at the view's
    // top-left corner.
    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return mBackground; }
    void setBackOffset(const CPoint& offset) { mBackOffset = offset; }
    const CPoint& getBackOffset() const { return mBackOffset; }
    void setTransparency(bool transparent) { mTransparent = transparent; }
    bool getTransparency() const { return mTransparent; }

    void setViewSize(const CRect& size);
    void getViewSize(CRect& size) const { size = mSize; }
    const CRect& getViewSize() const { return mSize; }
    CCoord getWidth() const { return mSize.width(); }
    CCoord getHeight() const { return mSize.height(); }

    // Run-time type by class name: true for "CView".
    virtual bool isTypeOf(const char* name) const;
    // A new view of the same class with the same settings; the caller owns it.
    virtual CView* newCopy() const;

    // The frame that holds the view, or null.
    CFrame* getFrame() const { return mFrame; }
    bool isAttached() const { return mFrame != nullptr; }
    virtual bool attached(CFrame* frame);  // called by the frame on addView
    virtual bool removed(CFrame* frame);   // called by the frame on removeView

protected:
    // The background over the view's rectangle, from that point of the picture, transparently
    // while the transparency flag is on.
    void drawBackgroundFrom(CDrawContext* context, const CPoint& offset);

    CRect mSize;
    CBitmap* mBackground = nullptr;
    CPoint mBackOffset;
    bool mTransparent = false;
    bool mMouseEnabled = true;
    bool mDirty = false;
    CFrame* mFrame = nullptr;
};
