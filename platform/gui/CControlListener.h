#pragma once

class CControl;

// Told by a control when the user changed it (a click, a choice, committed text).
// User-interface thread.
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CControl* control) = 0;
};
