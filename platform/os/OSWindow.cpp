/*
 * Allocates a window and its port as one object, each leading back to the other, so a port stays
 * valid only until its window is disposed.
 */
#include "os/OSWindow.h"

struct OSGraphicsPort {
    OSWindow* window;
};

struct OSWindow {
    OSGraphicsPort port;
    void* content;
};

WindowRef OSNewWindow(void* content) {
    auto* window = new OSWindow{{nullptr}, content};
    window->port.window = window;
    return window;
}

void OSDisposeWindow(WindowRef window) { delete window; }

GrafPtr GetWindowPort(WindowRef window) { return window ? &window->port : nullptr; }

WindowRef GetWindowFromPort(GrafPtr port) { return port ? port->window : nullptr; }

void* OSGetWindowContent(WindowRef window) { return window ? window->content : nullptr; }
