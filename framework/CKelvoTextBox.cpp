#include "CKelvoTextBox.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"

CKelvoTextBox::CKelvoTextBox(const CRect& size, CControlListener* listener, long tag,
                             CPoint* backOffset, CBitmap* background, long style)
    : CParamDisplay(size, background, style) {
    mListener = listener;
    mTag = tag;
    if (backOffset) setBackOffset(*backOffset);
    std::strcpy(mText, " ");
}

CKelvoTextBox::CKelvoTextBox(const CKelvoTextBox& other) : CParamDisplay(other) {
    std::memcpy(mText, other.mText, sizeof(mText));
}

CKelvoTextBox::~CKelvoTextBox() = default;

void CKelvoTextBox::setText(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length > kTextSize - 1) length = kTextSize - 1;
    if (std::strncmp(mText, text, length) == 0 && mText[length] == 0) return;
    std::memcpy(mText, text, length);
    mText[length] = 0;
    setDirty(true);
}

// The toolkit's display drawing, with the box's own text in place of the value: the
// background (or the back colour and frame), the 3D edges, then the text and its shadow.
void CKelvoTextBox::draw(CDrawContext* context) { drawText(context, mText); }

bool CKelvoTextBox::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CKelvoTextBox") == 0 || std::strcmp(name, "CControl") == 0 ||
                    std::strcmp(name, "CView") == 0);
}

CView* CKelvoTextBox::newCopy() const { return new CKelvoTextBox(*this); }
