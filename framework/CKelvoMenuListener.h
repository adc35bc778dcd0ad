#pragma once

#include "gui/CPoint.h"

// An editor's two pop-up menu operations. The defaults do nothing (an editor without menus
// keeps them). Not deleted through this interface, so it has no virtual destructor.
// User-interface thread.
class CKelvoMenuListener {
public:
    // Builds and runs menu menuId for the control with tag, at the click point where.
    virtual void showPopupMenu(CPoint& where, long tag, long menuId) {}
    // Removes the menu again.
    virtual void closePopupMenu(CPoint& where) {}

protected:
    ~CKelvoMenuListener() = default;
};
