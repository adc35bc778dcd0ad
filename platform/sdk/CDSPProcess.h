#pragma once

#include "sdk/CProcess.h"

// A process that runs signal processing: the number of its input and output channels.
class CDSPProcess : public virtual CProcess {
public:
    CDSPProcess() = default;
    ~CDSPProcess() override = default;

    int GetNumInputs() const { return mNumInputs; }
    int GetNumOutputs() const { return mNumOutputs; }

protected:
    int mNumInputs = 1;
    int mNumOutputs = 1;
};
