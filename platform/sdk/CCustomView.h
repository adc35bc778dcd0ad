#pragma once

#include "sdk/CPlugInView.h"

// A host view whose content the plug-in draws itself.
class CCustomView : public CPlugInView {
public:
    CCustomView() = default;
    ~CCustomView() override = default;

    // The kit's click handling: takes a mouse-down inside the view's rectangle (1), leaves
    // any other event (0).
    int16_t MouseDown(EventRecord* event) override;
};
