#pragma once

#include "gui/CPoint.h"

// What a host window drives: the frame bound to it. The host window and the frame may come
// from different copies of the toolkit (the host's and a bundle's), so they meet only through
// virtual operations. User-interface thread.
class CHostWindowClient {
public:
    virtual void hostMouseDown(const CPoint& where, long buttons) = 0;
    virtual void hostMouseUp(const CPoint& where, long buttons) = 0;
    virtual void hostMouseMoved(const CPoint& where, long buttons) = 0;
    virtual void hostKeyDown(long key) = 0;
    // The window's image was lost or resized: draw all of it again.
    virtual void hostRedraw() = 0;
    // The window goes away before the frame: forget it.
    virtual void hostWindowClosed() = 0;

protected:
    ~CHostWindowClient() = default;
};
