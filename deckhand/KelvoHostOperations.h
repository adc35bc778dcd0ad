// Deckhand's host operations: the editor's way into the kernel. Included inside the class
// CKelvoAudioPluginHost; all are called on the user-interface thread unless noted.
// Getters read one field once; slots (0..2) and banks (0..8) are the caller's to keep in range.
uint8_t GetArmMask(int bank);
int GetMachineType(int slot);
int GetCurrentMachine();
int GetLatencyMode();
int GetOffsetSamples();
int GetTapeSpeed();
int GetPostRoll();
int GetMonitorMode();
int GetPingCount();
uint8_t IsHostPlaying();
uint8_t GetAudibleRewind();
int GetDetectedLatency(int slot);
// The watchdog's connection state (kConnRestart..kConnNotFound) and the kernel's latency check
// (1 while the detected latency plus the offset exceeds the limit), which the editor reads
// when it opens: what was posted while it was closed went unread.
int GetConnectionState();
uint8_t IsLatencyOutOfRange();
void GetMachineTypeName(int slot, char* text);  // text holds at least 17 bytes

// MIDI ports: 0 with the MIDI object of that direction, 1 without it.
int GetMidiInputPort(int* port);
int GetMidiOutputPort(int* port);
int GetMidiInputCount(int* count);
int GetMidiOutputCount(int* count);
int CloseMidiInput();
int CloseMidiOutput();
int OpenMidiInput(int port);
int OpenMidiOutput(int port);
int GetMidiInputNames(std::vector<std::string>* names);
int GetMidiOutputNames(std::vector<std::string>* names);

void SetAllArmed(bool on);
void SetAudibleRewind(bool on);
void SendCommand(int command);

// Setters that republish the shared block.
void SetOffsetSamples(int samples);
void SetLatencyMode(int mode);
void SelectMachine(int slot);

// The kernel's request that the editor refresh itself; any thread (a request from another
// thread than the user-interface thread is carried out by the editor's next idle call).
// Defined with the plug-in object, so that the kernel does not link the toolkit.
void RefreshEditor();
