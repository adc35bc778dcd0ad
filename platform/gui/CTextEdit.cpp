/*
 * Edits text in a second buffer, so the committed text stays intact while the user types.
 * takeFocus copies mText to mEditText and sets mEditing, onKeyDown changes mEditText, and commit
 * copies it back and tells the listener, while Escape just leaves the edit. Losing the focus
 * commits as well, and draw shows the buffer in use.
 */
#include "gui/CTextEdit.h"

#include <cstring>

#include "gui/CControlListener.h"
#include "gui/CFrame.h"

namespace {
// Copies at most 255 characters and the terminating zero.
void copyText(char* to, const char* from) {
    // A null text counts as empty.
    size_t length = from ? std::strlen(from) : 0;
    if (length > CTextEdit::kMaxText - 1) length = CTextEdit::kMaxText - 1;
    if (length) std::memcpy(to, from, length);
    to[length] = 0;
}
}  // namespace

CTextEdit::CTextEdit(const CRect& size, CControlListener* listener, long tag, const char* text,
                     CBitmap* background, long style)
    : CParamDisplay(size, background, style) {
    mListener = listener;
    mTag = tag;
    copyText(mText, text);
    mEditText[0] = 0;
}

CTextEdit::CTextEdit(const CTextEdit& other) : CParamDisplay(other) {
    copyText(mText, other.mText);
    mEditText[0] = 0;
}

void CTextEdit::setText(const char* text) {
    char next[kMaxText];
    // Cutting first lets a long text compare equal to its stored form, and the separate buffer
    // allows text to point into mText itself.
    copyText(next, text);
    if (std::strcmp(next, mText) == 0) return;
    std::memcpy(mText, next, sizeof(mText));
    setDirty(true);
}

void CTextEdit::getText(char* text) const {
    if (text) std::memcpy(text, mText, std::strlen(mText) + 1);
}

void CTextEdit::draw(CDrawContext* context) { drawText(context, mEditing ? mEditText : mText); }

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    if (mEditing) return;
    mEditing = true;
    copyText(mEditText, mText);
    if (mFrame) mFrame->setFocusView(this);
    setDirty(true);
}

void CTextEdit::looseFocus() {
    if (mEditing) commit();
}

void CTextEdit::commit() {
    // Cleared before the focus is given up: should that call looseFocus, it finds no edit and does
    // not commit twice.
    mEditing = false;
    if (mFrame && mFrame->getFocusView() == this) mFrame->setFocusView(nullptr);
    copyText(mText, mEditText);
    setDirty(true);
    // Comes last so that the listener reads the new text; it is called even when the text is the
    // same as before.
    if (mListener) mListener->valueChanged(this);
}

long CTextEdit::onKeyDown(long key) {
    if (!mEditing) return -1;
    const size_t length = std::strlen(mEditText);
    if (key == kKeyReturn) {
        commit();
    } else if (key == kKeyEscape) {
        mEditing = false;
        if (mFrame && mFrame->getFocusView() == this) mFrame->setFocusView(nullptr);
        setDirty(true);
    } else if (key == kKeyBackspace || key == kKeyDelete) {
        if (length > 0) mEditText[length - 1] = 0;
        setDirty(true);
    } else if (key >= 32 && key < 127) {
        // The 255th character still fits (254 + 1 < 256); further ones are dropped, but the key
        // counts as used.
        if (length + 1 < sizeof(mEditText)) {
            mEditText[length] = static_cast<char>(key);
            mEditText[length + 1] = 0;
        }
        setDirty(true);
    } else {
        return -1;
    }
    return 1;
}

bool CTextEdit::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CTextEdit") == 0) || CParamDisplay::isTypeOf(name);
}

CView* CTextEdit::newCopy() const { return new CTextEdit(*this); }
