#pragma once

#include <string>

#include "gui/CReferenceCounter.h"

enum CTxtFace { kNormalFace = 0, kBoldFace = 1, kItalicFace = 2 };

// A font by family name, size in pixels (one point is one pixel) and style bits. The family
// is resolved through fontconfig to the best installed face; "Courier New" resolves to a
// metric-compatible monospaced face. User-interface thread.
class CFontDesc : public CReferenceCounter {
public:
    CFontDesc(const char* name, long size, long style = kNormalFace);

    const std::string& getName() const { return mName; }
    long getSize() const { return mSize; }
    long getStyle() const { return mStyle; }
    // The installed family that drawing uses (fontconfig's best match for the name).
    const std::string& getResolvedFamily() const { return mResolvedFamily; }

private:
    std::string mName;
    long mSize;
    long mStyle;
    std::string mResolvedFamily;
};
