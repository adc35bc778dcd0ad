#pragma once

#include <cstdint>

#include "os/OSTypes.h"

// Plain types the kit shares with its host and with the plug-ins built on it.

// The host's rectangle, 16-bit each, in the order top, left, bottom, right.
struct Rect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// A point in view coordinates: vertical first, as the platform keeps it.
struct Point {
    int16_t v;
    int16_t h;
};

// The host's event record as it hands a click to a view.
struct EventRecord {
    uint16_t what;       // kMouseDownEvent for a click
    uint32_t message;
    uint32_t when;       // ticks of 1/60 s
    Point where;         // in the host view's coordinates
    uint16_t modifiers;
};
constexpr uint16_t kMouseDownEvent = 1;

// Results the kit hands to the host: 0 is success, errors are negative.
constexpr int32_t kKitNoError = 0;
constexpr int32_t kKitErrNoPlugInGroup = -7003;      // the group factory gave no group
constexpr int32_t kKitErrGeneral = -7401;            // any other failure
constexpr int32_t kKitErrUnknownChunk = -7410;       // no chunk of that ID is registered
constexpr int32_t kKitErrBadChunk = -7411;           // a kit chunk record that does not parse
constexpr int32_t kKitErrBadControl = -7412;         // no control of that index
constexpr int32_t kKitErrOldMidiInterface = -9145;   // the host's MIDI interface is older than 2

// The kit's own chunk IDs, and the attribute the kit registers its MIDI chunk with.
constexpr OSType kKitControlsChunkId = FourCharCode("elck");
constexpr OSType kKitMidiChunkId = FourCharCode("midi");
constexpr int32_t kKitChunkAttribute = -152;

// A state-chunk record: the 56-byte header below, then size - 56 bytes of data. The size is
// written by the process that fills the record; the kit fills the rest of the header when
// the host reads a chunk. Integers are in the machine's byte order, as the host keeps them.
struct KitChunkHeader {
    int32_t mSize;              // offset 0: the whole record, header included
    int32_t mVersion;           // offset 4: the plug-in version (0x30100)
    OSType mManufacturerId;     // offset 8: the manufacturer code ('VORT')
    OSType mProductId;          // offset 12: the effect type's product ID
    OSType mTypeId;             // offset 16: the effect type's type ID
    OSType mChunkId;            // offset 20
    int32_t mAttribute;         // offset 24: the attribute the chunk was registered with
    char mName[28];             // offset 28: the registered name, cut and 0-terminated
};
constexpr int32_t kKitChunkHeaderSize = 56;
static_assert(sizeof(KitChunkHeader) == kKitChunkHeaderSize, "the chunk header is 56 bytes");

// The record as the kit hands it over: header first, the data right behind it.
struct KitChunk : KitChunkHeader {
    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this) + kKitChunkHeaderSize; }
    const uint8_t* Data() const {
        return reinterpret_cast<const uint8_t*>(this) + kKitChunkHeaderSize;
    }
};
static_assert(sizeof(KitChunk) == kKitChunkHeaderSize, "a record adds no fields to its header");
