/*
 * Keeps a list of text entries and has the host window run the menu over them. A left press calls
 * takeFocus, which waits in runPopupMenu and then turns the returned index into the value and a
 * listener call. Indexes count from 0 and are checked against the list before an entry is touched.
 */
#include "gui/COptionMenu.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CControlListener.h"
#include "gui/CFrame.h"
#include "gui/CHostWindow.h"

COptionMenu::COptionMenu(const CRect& size, CControlListener* listener, long tag,
                         CBitmap* background, CBitmap* backgroundWhenClicked, long style)
    : CParamDisplay(size, background, style), mBackgroundWhenClicked(backgroundWhenClicked) {
    mListener = listener;
    mTag = tag;
    if (mBackgroundWhenClicked) mBackgroundWhenClicked->remember();
}

// mOpen is not copied: the copy of an open menu starts closed.
COptionMenu::COptionMenu(const COptionMenu& other)
    : CParamDisplay(other),
      mEntries(other.mEntries),
      mBackgroundWhenClicked(other.mBackgroundWhenClicked),
      mLastResult(other.mLastResult) {
    if (mBackgroundWhenClicked) mBackgroundWhenClicked->remember();
}

bool COptionMenu::addEntry(const char* text, long flags) {
    Entry entry{text ? text : "", flags, false};
    // The bit is added to the caller's flags, so a "-" entry is not selectable whatever was
    // passed.
    if (entry.text == "-") entry.flags |= kSeparator;
    mEntries.push_back(std::move(entry));
    return true;
}

bool COptionMenu::removeEntry(long index) {
    if (index < 0 || index >= getNbEntries()) return false;
    // Later entries move down by one, while the value and mLastResult keep their old numbers.
    mEntries.erase(mEntries.begin() + index);
    return true;
}

bool COptionMenu::removeAllEntry() {
    mEntries.clear();
    return true;
}

long COptionMenu::getNbEntries() const { return static_cast<long>(mEntries.size()); }

const char* COptionMenu::getEntryText(long index) const {
    if (index < 0 || index >= getNbEntries()) return "";
    // The pointer holds only until the entry list changes.
    return mEntries[static_cast<size_t>(index)].text.c_str();
}

long COptionMenu::getEntryFlags(long index) const {
    if (index < 0 || index >= getNbEntries()) return 0;
    return mEntries[static_cast<size_t>(index)].flags;
}

bool COptionMenu::isCheckedEntry(long index) const {
    if (index < 0 || index >= getNbEntries()) return false;
    return mEntries[static_cast<size_t>(index)].checked;
}

bool COptionMenu::isSelectableEntry(long index) const {
    if (index < 0 || index >= getNbEntries()) return false;
    return (mEntries[static_cast<size_t>(index)].flags & (kDisabled | kSeparator)) == 0;
}

bool COptionMenu::getEntry(long index, char* text) const {
    if (!text) return false;
    if (index < 0 || index >= getNbEntries()) {
        text[0] = 0;
        return false;
    }
    // strncpy pads with zeros up to 255 bytes, so even a short text needs the full 256-byte
    // buffer; a longer text gets its terminator from the next line.
    std::strncpy(text, getEntryText(index), 255);
    text[255] = 0;
    return true;
}

bool COptionMenu::checkEntry(long index, bool checked) {
    if (index < 0 || index >= getNbEntries()) return false;
    mEntries[static_cast<size_t>(index)].checked = checked;
    return true;
}

bool COptionMenu::checkEntryAlone(long index) {
    for (size_t i = 0; i < mEntries.size(); ++i) {
        // An index out of range, such as -1, clears every mark and makes the call return false.
        mEntries[i].checked = static_cast<long>(i) == index;
    }
    return index >= 0 && index < getNbEntries();
}

void COptionMenu::takeFocus() {
    // A second call while runPopupMenu is still waiting must not open the menu again or reset
    // mLastResult.
    if (mOpen) return;
    mLastResult = -1;
    CHostWindow* host = mFrame ? mFrame->getHostWindow() : nullptr;
    if (!host) return;
    mOpen = true;
    const long chosen = host->runPopupMenu(*this, mSize.getTopLeft());
    mOpen = false;
    // A negative index, a separator or a disabled entry ends here, with mLastResult at -1 and the
    // value unchanged.
    if (!isSelectableEntry(chosen)) return;
    mLastResult = chosen;
    setValue(static_cast<float>(chosen));
    // The listener may remove and delete this menu: nothing touches it afterwards.
    if (mListener) mListener->valueChanged(this);
}

void COptionMenu::looseFocus() {
    mOpen = false;
    if (mFrame && mFrame->getFocusView() == this) mFrame->setFocusView(nullptr);
}

void COptionMenu::draw(CDrawContext* context) {
    // kPopupStyle and kNoDrawStyle are the same bit (4096 is 0x1000), so drawText would paint
    // nothing either.
    if (mStyle & kPopupStyle) {
        setDirty(false);
        return;
    }
    const long index = getCurrentIndex();
    drawText(context, getEntryText(index));
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // The listener may have deleted the menu by the time this returns, so only a constant follows.
    takeFocus();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "COptionMenu") == 0) || CParamDisplay::isTypeOf(name);
}

CView* COptionMenu::newCopy() const { return new COptionMenu(*this); }

COptionMenu::~COptionMenu() {
    if (mBackgroundWhenClicked) mBackgroundWhenClicked->forget();
}
