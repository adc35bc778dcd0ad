#pragma once

#include <string>
#include <vector>

#include "gui/CParamDisplay.h"

// Styles of the pop-up menu.
enum {
    kPopupStyle = 4096,          // opens at its rectangle as a pop-up (the view draws nothing)
    kCheckStyle = 1024,          // shows check marks
    kMultipleCheckStyle = 1025,  // shows check marks, on any number of entries
};

// A pop-up menu of text entries. takeFocus shows it through the frame's host window (which
// lets the user, or a test driver, choose); a choice sets the value and the last result to
// the entry's index and tells the listener, a dismissal tells nobody. The entry text "-" is a
// separator. User-interface thread.
class COptionMenu : public CParamDisplay {
public:
    // Entry flags.
    static constexpr long kDisabled = 1;
    static constexpr long kSeparator = 8;

    COptionMenu(const CRect& size, CControlListener* listener, long tag,
                CBitmap* background = nullptr, CBitmap* backgroundWhenClicked = nullptr,
                long style = 0);
    COptionMenu(const COptionMenu& other);
    ~COptionMenu() override;

    // Appends an entry; false when it cannot be stored.
    bool addEntry(const char* text, long flags = 0);
    bool removeEntry(long index);
    bool removeAllEntry();

    // Read by the host window, possibly from another copy of the toolkit: virtual.
    virtual long getNbEntries() const;
    virtual const char* getEntryText(long index) const;  // "" out of range
    virtual long getEntryFlags(long index) const;        // kDisabled | kSeparator bits
    virtual bool isCheckedEntry(long index) const;
    virtual bool isSelectableEntry(long index) const;    // in range, enabled, not a separator

    bool getEntry(long index, char* text) const;  // copies the text (room for 256 bytes)
    bool checkEntry(long index, bool checked);
    bool checkEntryAlone(long index);  // checks index and clears every other mark
    long getLastResult() const { return mLastResult; }
    long getCurrentIndex() const { return static_cast<long>(getValue()); }

    // Shows the menu and waits for a choice or a dismissal.
    void takeFocus() override;
    void looseFocus() override;
    bool isOpen() const { return mOpen; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    bool isTypeOf(const char* name) const override;  // "COptionMenu", "CParamDisplay", ...
    CView* newCopy() const override;

private:
    struct Entry {
        std::string text;
        long flags;
        bool checked;
    };
    std::vector<Entry> mEntries;
    CBitmap* mBackgroundWhenClicked;
    long mLastResult = -1;
    bool mOpen = false;
};
