/*
 * Resolves a font's requested name and style to an installed family through fontconfig once, when
 * the description is constructed, so later readers of the resolved family do no lookup.
 */
#include "gui/CFontDesc.h"

#include <fontconfig/fontconfig.h>

namespace {

// Every failure path returns the requested name unchanged. The style bits are tested separately,
// so style 3 asks for bold and italic together.
std::string resolveFamily(const std::string& name, long style) {
    if (!FcInit()) return name;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
    if (!pattern) return name;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, (style & kBoldFace) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, (style & kItalicFace) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // Both substitution steps must run before FcFontMatch, which expects a pattern completed by
    // the configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string family = name;
    FcChar8* matched = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &matched) == FcResultMatch && matched) {
        // The string belongs to match, so it is copied before that pattern is destroyed.
        family = reinterpret_cast<const char*>(matched);
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace

CFontDesc::CFontDesc(const char* name, long size, long style)
    : mName(name ? name : ""), mSize(size), mStyle(style),
      mResolvedFamily(resolveFamily(mName, style)) {}

// Under AddressSanitizer: fontconfig keeps the configuration it parsed (and cairo its font
// map) for the life of the process, which the leak checker reports at exit. Not ours to free.
#if defined(__SANITIZE_ADDRESS__)
#define KELVO_GUI_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELVO_GUI_ASAN 1
#endif
#endif
#ifdef KELVO_GUI_ASAN
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif
