// Deckhand's host operations: the editor's way into the kernel. The editor calls every one of
// them on the user-interface thread. Getters read one kernel field once; the MIDI receive and
// audio threads may change it meanwhile, so a getter sees the old or the new value.
// RefreshEditor is defined with the plug-in object (it needs the editor's type).

#include <string>
#include <vector>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"

uint8_t CKelvoAudioPluginHost::GetArmMask(int bank) { return mKernel->ArmMask(bank); }
int CKelvoAudioPluginHost::GetMachineType(int slot) { return mKernel->MachineType(slot); }
int CKelvoAudioPluginHost::GetCurrentMachine() { return mKernel->CurrentMachine(); }
int CKelvoAudioPluginHost::GetLatencyMode() { return mKernel->LatencyMode(); }
int CKelvoAudioPluginHost::GetOffsetSamples() { return mKernel->OffsetSamples(); }
int CKelvoAudioPluginHost::GetTapeSpeed() { return mKernel->TapeSpeed(); }
int CKelvoAudioPluginHost::GetPostRoll() { return mKernel->PostRoll(); }
int CKelvoAudioPluginHost::GetMonitorMode() { return mKernel->MonitorMode(); }
int CKelvoAudioPluginHost::GetPingCount() { return mKernel->PingCount(); }
uint8_t CKelvoAudioPluginHost::IsHostPlaying() { return mKernel->HostPlaying() ? 1 : 0; }
uint8_t CKelvoAudioPluginHost::GetAudibleRewind() { return mKernel->AudibleRewind() ? 1 : 0; }
int CKelvoAudioPluginHost::GetDetectedLatency(int slot) { return mKernel->DetectedLatency(slot); }
int CKelvoAudioPluginHost::GetConnectionState() { return mKernel->ConnectionState(); }
uint8_t CKelvoAudioPluginHost::IsLatencyOutOfRange() {
    return mKernel->LatencyOverLimit() ? 1 : 0;
}

void CKelvoAudioPluginHost::GetMachineTypeName(int slot, char* text) {
    // A slot outside 0..2 reads as model -1, which names itself "ERR" (or "Not Connected").
    int model = (slot >= 0 && slot < kMachineSlotCount) ? mKernel->MachineType(slot) : -1;
    mKernel->TypeName(model, text);
}

int CKelvoAudioPluginHost::GetMidiInputPort(int* port) { return mKernel->GetMidiInputPort(port); }
int CKelvoAudioPluginHost::GetMidiOutputPort(int* port) {
    return mKernel->GetMidiOutputPort(port);
}
int CKelvoAudioPluginHost::GetMidiInputCount(int* count) {
    return mKernel->GetMidiInputCount(count);
}
int CKelvoAudioPluginHost::GetMidiOutputCount(int* count) {
    return mKernel->GetMidiOutputCount(count);
}
int CKelvoAudioPluginHost::CloseMidiInput() { return mKernel->CloseMidiInput(); }
int CKelvoAudioPluginHost::CloseMidiOutput() { return mKernel->CloseMidiOutput(); }
int CKelvoAudioPluginHost::OpenMidiInput(int port) { return mKernel->OpenMidiInput(port); }
int CKelvoAudioPluginHost::OpenMidiOutput(int port) { return mKernel->OpenMidiOutput(port); }

int CKelvoAudioPluginHost::GetMidiInputNames(std::vector<std::string>* names) {
    std::vector<std::string> fresh;
    int result = mKernel->GetMidiInputNames(&fresh);
    if (names) *names = fresh;
    return result;
}

int CKelvoAudioPluginHost::GetMidiOutputNames(std::vector<std::string>* names) {
    std::vector<std::string> fresh;
    int result = mKernel->GetMidiOutputNames(&fresh);
    if (names) *names = fresh;
    return result;
}

void CKelvoAudioPluginHost::SetAllArmed(bool on) { mKernel->SetAllArmed(on); }
void CKelvoAudioPluginHost::SetAudibleRewind(bool on) { mKernel->SetAudibleRewind(on); }
void CKelvoAudioPluginHost::SendCommand(int command) { mKernel->SendCommand(command); }

void CKelvoAudioPluginHost::SetOffsetSamples(int samples) {
    mKernel->SetOffsetSamples(samples);
    mKernel->Publish();
}

void CKelvoAudioPluginHost::SetLatencyMode(int mode) {
    mKernel->SetLatencyMode(mode);
    mKernel->Publish();
}

void CKelvoAudioPluginHost::SelectMachine(int slot) {
    mKernel->SetCurrentMachine(slot);
    mKernel->Publish();  // Lockstep follows the choice at once
    // The unit hears of it only while the host transport is stopped; SendCommand sends
    // nothing without an output object and an open port.
    if (mKernel->HostPlaying()) return;
    if (slot >= 0 && slot < kMachineSlotCount) mKernel->SendCommand(kCmdSelectMachine1 + slot);
}
