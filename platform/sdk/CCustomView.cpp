/*
 * Hit-tests mouse-downs against the view's half-open rectangle: with left 10 and right 20, h 19 is
 * inside and h 20 is not.
 */
#include "sdk/CCustomView.h"

int16_t CCustomView::MouseDown(EventRecord* event) {
    if (!event || event->what != kMouseDownEvent) {
        return 0;
    }
    const Rect& area = GetRect();
    const Point at = event->where;
    const bool inside =
        at.v >= area.top && at.v < area.bottom && at.h >= area.left && at.h < area.right;
    return inside ? 1 : 0;
}
