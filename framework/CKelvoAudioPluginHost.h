#pragma once

// The framework base of every plug-in object: it holds the plug-in's editor, kernel and
// message queue, and is the editor's only way into the kernel. Each plug-in compiles this
// class for its own kernel: the plug-in's folder provides
//   KelvoProduct.h         - the product's kernel and editor types and registration values
//   KelvoHostOperations.h  - the declarations of the product's host operations
// and its host operations are defined in the plug-in's own sources.

#include "KelvoProduct.h"

class CKelvoMessageQueue;

class CKelvoAudioPluginHost {
public:
    CKelvoAudioPluginHost() = default;
    virtual ~CKelvoAudioPluginHost() = default;  // the plug-in object owns and frees the parts
    CKelvoAudioPluginHost(const CKelvoAudioPluginHost&) = delete;
    CKelvoAudioPluginHost& operator=(const CKelvoAudioPluginHost&) = delete;

    CKelvoMessageQueue* GetMessageQueue() const { return mMessageQueue; }
    CKelvoProductEditor* GetEditor() const { return mEditor; }
    CKelvoProductKernel* GetKernel() const { return mKernel; }

    // The product's own host operations.
#include "KelvoHostOperations.h"

protected:
    CKelvoProductEditor* mEditor = nullptr;
    CKelvoProductKernel* mKernel = nullptr;
    CKelvoMessageQueue* mMessageQueue = nullptr;
};
