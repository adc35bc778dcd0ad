#pragma once

// The platform's main thread is the host's user-interface thread. Work that changes the
// editor's controls runs there only; a request from any other thread (the audio thread, the
// MIDI receive thread) is recorded and carried out at the next idle call.

// True on the main thread. Lock-free and without a system call, so the audio thread may ask.
bool OSIsMainThread();

// The host (or a test) that runs its user interface on another thread than the process's
// first thread names it here, from that thread, before it creates any plug-in.
void OSSetMainThread();
