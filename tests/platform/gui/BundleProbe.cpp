// A stand-in bundle with its own copy of the toolkit: reports where that copy looks for its
// resources and loads one of them.
#include <string>

#include "gui/CBitmap.h"

extern "C" __attribute__((visibility("default"))) const char* kelvoProbeResourceFolder() {
    static std::string folder;
    folder = CBitmap::getResourceFolder();
    return folder.c_str();
}

extern "C" __attribute__((visibility("default"))) long kelvoProbeBitmapWidth(const char* name) {
    CBitmap* bitmap = new CBitmap(name);
    const long width = bitmap->getWidth();
    bitmap->forget();
    return width;
}
