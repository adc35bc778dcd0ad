// Testbed's host operations, inside CKelvoAudioPluginHost.
void RefreshEditor();
