#pragma once

#include "gui/CParamDisplay.h"

// A display that shows a text of its own instead of its value: " " at first, up to 255
// characters. User-interface thread.
class CKelvoTextBox : public CParamDisplay {
public:
    static constexpr int kTextSize = 256;  // bytes, the terminating zero included

    CKelvoTextBox(const CRect& size, CControlListener* listener, long tag, CPoint* backOffset,
                  CBitmap* background, long style);
    CKelvoTextBox(const CKelvoTextBox& other);
    ~CKelvoTextBox() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;  // "CKelvoTextBox", "CControl", "CView"
    CView* newCopy() const override;

    // Shows text; an equal text changes nothing and causes no redraw. A longer text is cut
    // at 255 characters.
    virtual void setText(const char* text);
    const char* getText() const { return mText; }

private:
    char mText[kTextSize];
};
