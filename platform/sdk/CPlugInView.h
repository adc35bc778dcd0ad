#pragma once

#include <cstdint>

#include "os/OSWindow.h"
#include "sdk/KitTypes.h"

// The view the host shows for a process. The kit keeps it from the process's CreateView until
// it releases the process's user interface. User-interface thread.
class CPlugInView {
public:
    CPlugInView() = default;
    virtual ~CPlugInView() = default;
    CPlugInView(const CPlugInView&) = delete;
    CPlugInView& operator=(const CPlugInView&) = delete;

    void SetRect(const Rect& rect) { mRect = rect; }
    void GetRect(Rect* rect) const { *rect = mRect; }
    const Rect& GetRect() const { return mRect; }

    // The port of the host window the view lives in; null while it has none.
    void SetPort(GrafPtr port) { mPort = port; }
    GrafPtr GetPort() const { return mPort; }

    // The host's click: 1 when the view took it, else 0. The default takes none.
    virtual int16_t MouseDown(EventRecord* event) { return 0; }
    // Background first, then the content, for the part of the view the host redraws.
    virtual void DrawBackground(Rect* area) {}
    virtual void Draw(Rect* update) {}

private:
    Rect mRect{0, 0, 0, 0};
    GrafPtr mPort = nullptr;
};
