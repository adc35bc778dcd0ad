#pragma once

#include <functional>

// What the tests want to see of Testbed's parts: a callback for each part that goes away
// ("editor", "kernel") and construction failures on demand. User-interface thread.
struct TestbedProbe {
    std::function<void(const char* part)> mDestroyed;
    bool mFailKernelConstruction = false;  // the kernel's allocation fails
    bool mFailEditorConstruction = false;  // the editor's allocation fails
};
TestbedProbe& Testbed();  // the one probe of the image
