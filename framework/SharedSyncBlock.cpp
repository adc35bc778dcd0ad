#include "SharedSyncBlock.h"

// The record is built byte by byte with shifts so that the layout stays little-endian
// whatever the host's byte order; Deckhand and Lockstep may be built for different hosts.

namespace {

void PutInt32(uint8_t* out, int32_t value) noexcept {
    const uint32_t bits = static_cast<uint32_t>(value);
    out[0] = static_cast<uint8_t>(bits);
    out[1] = static_cast<uint8_t>(bits >> 8);
    out[2] = static_cast<uint8_t>(bits >> 16);
    out[3] = static_cast<uint8_t>(bits >> 24);
}

int32_t GetInt32(const uint8_t* in) noexcept {
    const uint32_t bits = static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                          (static_cast<uint32_t>(in[2]) << 16) |
                          (static_cast<uint32_t>(in[3]) << 24);
    return static_cast<int32_t>(bits);
}

}  // namespace

// Any thread, the audio thread included: no allocation.
void SharedSyncBlock::Encode(uint8_t bytes[kSize]) const noexcept {
    for (size_t i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(kMarker[i]);
    PutInt32(bytes + 4, userOffset);
    for (size_t slot = 0; slot < 3; ++slot) PutInt32(bytes + 8 + 4 * slot, slotDelay[slot]);
    bytes[20] = latencyMode;
    for (size_t slot = 0; slot < 3; ++slot) bytes[21 + slot] = slotModel[slot];
    bytes[24] = currentSlot;
}

// Any thread, the audio thread included. The fields are decoded whether or not the marker is
// there; only `filled` tells the caller whether they mean anything.
SharedSyncBlock SharedSyncBlock::Decode(const uint8_t bytes[kSize]) noexcept {
    SharedSyncBlock record;
    record.filled = true;
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[i] != static_cast<uint8_t>(kMarker[i])) record.filled = false;
    }
    record.userOffset = GetInt32(bytes + 4);
    for (size_t slot = 0; slot < 3; ++slot) record.slotDelay[slot] = GetInt32(bytes + 8 + 4 * slot);
    record.latencyMode = bytes[20];
    for (size_t slot = 0; slot < 3; ++slot) record.slotModel[slot] = bytes[21 + slot];
    record.currentSlot = bytes[24];
    return record;
}
