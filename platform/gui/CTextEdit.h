#pragma once

#include "gui/CParamDisplay.h"

// A text the user can type. A left click starts an edit (the control takes the keyboard
// focus); Return commits it and tells the listener, Escape throws the typed text away, and
// a click elsewhere commits it as Return does. Texts hold up to 255 characters.
// User-interface thread.
class CTextEdit : public CParamDisplay {
public:
    static constexpr int kMaxText = 256;  // bytes, the terminating zero included

    CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text = nullptr,
              CBitmap* background = nullptr, long style = 0);
    CTextEdit(const CTextEdit& other);

    virtual void setText(const char* text);  // longer texts are cut at 255 characters
    void getText(char* text) const;          // copies the text (room for kMaxText bytes)
    const char* getText() const { return mText; }
    bool isEditing() const { return mEditing; }
    const char* getEditText() const { return mEditText; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    long onKeyDown(long key) override;
    void takeFocus() override;
    void looseFocus() override;

    bool isTypeOf(const char* name) const override;  // "CTextEdit", "CParamDisplay", ...
    CView* newCopy() const override;

private:
    void commit();

    char mText[kMaxText];
    char mEditText[kMaxText];
    bool mEditing = false;
};
