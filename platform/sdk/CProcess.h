#pragma once

#include <cstdint>
#include <vector>

#include "os/OSTypes.h"
#include "os/OSWindow.h"
#include "sdk/KitTypes.h"

class CEffectGroup;
class CPlugInView;
class CPluginControl;

// The root of every process the kit holds: the host's generic operations and the control
// list. A virtual base of the effect processes. Operations are called on the host's
// user-interface thread unless they say otherwise.
class CProcess {
public:
    CProcess();
    virtual ~CProcess();
    CProcess(const CProcess&) = delete;
    CProcess& operator=(const CProcess&) = delete;

    // State chunks; 0 = done, else a negative error. The defaults know no chunk.
    virtual int32_t GetChunkSize(OSType chunkId, int32_t* size);
    virtual int32_t GetChunk(OSType chunkId, KitChunk* chunk);
    virtual int32_t SetChunk(OSType chunkId, KitChunk* chunk);

    // The host view and the window it lives in. The defaults have no view.
    virtual void GetViewRect(Rect* rect);
    virtual CPlugInView* CreateView();
    virtual void SetViewPort(GrafPtr port);

    // Samples of latency the process adds; the default adds none. 0 = done.
    virtual int GetLatency(long* samples);
    // Every host idle call.
    virtual void Idle();
    // A control changed (the host, automation, a restored session): any thread the host
    // changes controls on. The default accepts any existing control: 0, else
    // kKitErrBadControl.
    virtual int ControlValueChanged(long controlIndex, long value);

    // The control list, numbered from 1 in the order of AddControl, which takes ownership and
    // returns the new control's index.
    long AddControl(CPluginControl* control);
    void DefineMasterBypassControlIndex(long controlIndex);
    long GetMasterBypassControlIndex() const { return mMasterBypassIndex; }
    long GetNumControls() const { return long(mControls.size()); }
    CPluginControl* GetControl(long controlIndex) const;  // null outside 1..count
    long FindControl(OSType controlId) const;               // 0 when there is none
    // The host's change of a control: stores the value (limited to the control's range) and
    // hands the host's value unchanged to ControlValueChanged, whose result it returns.
    int SetControlValue(long controlIndex, long value);

    // The process group of the open plug-in, as it was when this process was built.
    CEffectGroup* GetProcessGroup() const { return mGroup; }

private:
    CEffectGroup* mGroup;
    std::vector<CPluginControl*> mControls;
    long mMasterBypassIndex = 0;
};
