#pragma once

// Host windows and their graphics ports, as the platform hands them to a plug-in. The host
// creates the window's content (the toolkit's host window: headless, or a real X11 window
// when a display is present) and an OS window around it; the plug-in gets the window's port,
// opens its editor on GetWindowFromPort(port) and reaches the content through the window.
struct OSWindow;
using WindowRef = OSWindow*;
struct OSGraphicsPort;
using GrafPtr = OSGraphicsPort*;

// User-interface thread.
WindowRef OSNewWindow(void* content);  // content is not owned
void OSDisposeWindow(WindowRef window);
GrafPtr GetWindowPort(WindowRef window);
WindowRef GetWindowFromPort(GrafPtr port);  // null for a null port
void* OSGetWindowContent(WindowRef window);  // null for a null window
