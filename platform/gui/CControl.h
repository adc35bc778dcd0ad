#pragma once

#include "gui/CView.h"

class CControlListener;

// A view with a value between a minimum and a maximum (0 and 1 at first), a tag that names
// it to its listener, and the listener that the user's changes are told to. The control is
// dirty while its value differs from the value it last drew, or after setDirty(true).
// User-interface thread.
class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    CControl(const CControl& other);

    virtual void setValue(float value) { mValue = value; }
    virtual float getValue() const { return mValue; }
    virtual void setMin(float minimum) { mMin = minimum; }
    virtual float getMin() const { return mMin; }
    virtual void setMax(float maximum) { mMax = maximum; }
    virtual float getMax() const { return mMax; }
    void setDefaultValue(float value) { mDefaultValue = value; }
    float getDefaultValue() const { return mDefaultValue; }
    // Brings the value back between the minimum and the maximum.
    virtual void bounceValue();

    void setTag(long tag) { mTag = tag; }
    long getTag() const { return mTag; }
    void setListener(CControlListener* listener) { mListener = listener; }
    CControlListener* getListener() const { return mListener; }

    // An edit is a press with its drags; editing is true between the two.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return mEditing > 0; }

    void setDirty(bool dirty = true) override;
    bool isDirty() const override;

    bool isTypeOf(const char* name) const override;  // "CControl", "CView"
    CView* newCopy() const override;

protected:
    CControlListener* mListener;
    long mTag;
    float mValue = 0.f;
    float mOldValue = 0.f;  // the value when the control was last drawn
    float mMin = 0.f;
    float mMax = 1.f;
    float mDefaultValue = 0.5f;
    int mEditing = 0;
};
