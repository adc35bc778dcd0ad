#include "gui/CBitmap.h"

#include <cairo.h>
#include <dlfcn.h>

#include "gui/CDrawContext.h"

namespace {

std::string& resourceOverride() {
    static std::string folder;
    return folder;
}

// The folder of this copy of the toolkit's bundle: the toolkit is linked into each bundle,
// so the object that holds this function is <X>.bundle/Contents/MacOS/<X>.
std::string bundleResourceFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bundleResourceFolder), &info) == 0 || !info.dli_fname) {
        return std::string();
    }
    std::string binary = info.dli_fname;
    const std::string marker = "/Contents/MacOS/";
    const std::string::size_type at = binary.rfind(marker);
    if (at == std::string::npos || binary.find('/', at + marker.size()) != std::string::npos) {
        return std::string();
    }
    return binary.substr(0, at) + "/Contents/Resources";
}

}  // namespace

void CBitmap::setResourceFolder(const char* path) { resourceOverride() = path ? path : ""; }

std::string CBitmap::getResourceFolder() {
    if (!resourceOverride().empty()) return resourceOverride();
    static const std::string bundleFolder = bundleResourceFolder();
    return bundleFolder;
}

CBitmap::CBitmap(const char* resourceName) : mResourceName(resourceName ? resourceName : "") {
    const std::string folder = getResourceFolder();
    if (folder.empty() || mResourceName.empty()) return;
    const std::string path = folder + "/" + mResourceName;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return;
    }
    mSurface = surface;
    mWidth = cairo_image_surface_get_width(surface);
    mHeight = cairo_image_surface_get_height(surface);
}

CBitmap::CBitmap(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return;
    }
    mSurface = cairo_surface_reference(surface);
    mWidth = cairo_image_surface_get_width(surface);
    mHeight = cairo_image_surface_get_height(surface);
}

CBitmap::~CBitmap() {
    if (mSurface) cairo_surface_destroy(mSurface);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    drawOver(context, rect, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    drawOver(context, rect, offset);
}

// Pictures carry their own alpha, and the platform's image drawing honours it in both forms:
// a clear part of a picture leaves what lies under it visible (a lamp's "off" image over
// another lamp, the rounded corners of a button).
void CBitmap::drawOver(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    if (!context || !mSurface) return;
    // The picture placed so that its point offset lies at rect's top-left corner.
    const CCoord originX = rect.left - offset.x;
    const CCoord originY = rect.top - offset.y;
    CRect area(originX, originY, originX + mWidth, originY + mHeight);
    area.bound(rect);
    if (area.isEmpty()) return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_surface(cr, mSurface, static_cast<double>(originX),
                             static_cast<double>(originY));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, area.left, area.top, area.width(), area.height());
    cairo_fill(cr);
    cairo_restore(cr);
}
