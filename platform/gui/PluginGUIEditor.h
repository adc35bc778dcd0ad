#pragma once

// The toolkit's editor adapter for plug-in hosts: it holds the frame, the
// editor rectangle, the plug-in pointer and the host window.

class CFrame;

// Editor rectangle, 16-bit each, in the order top, left, bottom, right.
struct ERect {
    short top;
    short left;
    short bottom;
    short right;
};

class PluginGUIEditor {
public:
    explicit PluginGUIEditor(void* effect);
    virtual ~PluginGUIEditor();

    virtual bool getRect(ERect** rect);  // the editor rectangle; true
    virtual long open(void* window);     // stores the window; 1
    virtual void close();                // forgets the window
    virtual void idle();                 // the frame's idle: redraws dirty views
    virtual void draw(ERect* rect);      // redraws that part of the frame
    virtual void setParameter(long index, float value) {}

    CFrame* getFrame() const { return frame; }
    void* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    CFrame* frame = nullptr;
    void* effect;
    void* systemWindow = nullptr;
    ERect rect{0, 0, 0, 0};
};
