#pragma once

#include <string>

#include "gui/CPoint.h"
#include "gui/CRect.h"
#include "gui/CReferenceCounter.h"

typedef struct _cairo_surface cairo_surface_t;
class CDrawContext;

// A picture from the resources of the bundle whose code created it (a PNG file named like
// "bmp00128.png" in <bundle>/Contents/Resources). A picture that cannot be loaded reports a
// width and height of 0 and draws nothing. Reference counted: the creator holds the first
// reference; views that show it remember it and forget it again. User-interface thread.
class CBitmap : public CReferenceCounter {
public:
    // Loads the named resource from the resource folder (see getResourceFolder).
    explicit CBitmap(const char* resourceName);
    // Takes a reference on an image surface (tests and generated pictures); null gives an
    // empty bitmap.
    explicit CBitmap(cairo_surface_t* surface);
    ~CBitmap() override;

    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    long getWidth() const { return mWidth; }
    long getHeight() const { return mHeight; }
    bool isLoaded() const { return mSurface != nullptr; }
    const std::string& getResourceName() const { return mResourceName; }

    // Draws the part of the picture that starts at offset into rect, as far as the picture
    // reaches (nothing is drawn from outside it), blended by the picture's own alpha over
    // what is already there. Both forms draw alike: the views choose one by their
    // transparency flag, and a picture's clear parts show what lies under it either way.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawTransparent(CDrawContext* context, const CRect& rect,
                         const CPoint& offset = CPoint(0, 0));

    cairo_surface_t* getSurface() const { return mSurface; }

    // The folder that resources are loaded from: the override when one is set, else the
    // Contents/Resources folder of the bundle that this copy of the toolkit is linked into,
    // else empty (nothing loads). Tests that link a plug-in statically set the override.
    static void setResourceFolder(const char* path);  // null or "" clears the override
    static std::string getResourceFolder();

private:
    void drawOver(CDrawContext* context, const CRect& rect, const CPoint& offset);

    cairo_surface_t* mSurface = nullptr;
    long mWidth = 0;
    long mHeight = 0;
    std::string mResourceName;
};
