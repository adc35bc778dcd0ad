// Lockstep's host operations: the editor's way into the kernel. Included inside the class
// CKelvoAudioPluginHost; called on the user-interface thread; none of them locks anything.
int GetCurrentMachineType();
int GetSyncOffset();
bool GetBypassMode();
int GetIndicatorState();
void SetBypassMode(bool on);
void PollSharedBlock();

// The kernel's request that the editor refresh itself; any thread (a request from another
// thread than the user-interface thread is carried out by the editor's next idle call).
// Defined with the plug-in object, so that the kernel does not link the toolkit.
void RefreshEditor();
