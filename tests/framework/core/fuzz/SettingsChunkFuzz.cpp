// libFuzzer target for the state-chunk parser: any bytes, any size, against registries laid
// out as the plug-ins' own (and one with string entries). The parser must never read past
// the data; whatever it accepts must survive a write and a second parse unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CKelvoSettings.h"

namespace {

void Define(CKelvoSettings& settings, int chunkEntries) {
    for (int i = 0; i < settings.IntegerCount(); ++i)
        settings.DefineInt(i, "Key" + std::to_string(i), i - 1, i >= chunkEntries);
    for (int i = 0; i < settings.StringCount(); ++i)
        settings.DefineString(i, "Text" + std::to_string(i), "d", i % 2 == 1);
}

void Check(CKelvoSettings& settings, const uint8_t* data, size_t size) {
    if (settings.ParseChunk(data, uint32_t(size)) != 0) return;
    std::vector<uint8_t> written(settings.ChunkSize());
    if (settings.WriteChunk(written.data(), uint32_t(written.size())) != written.size()) abort();
    std::vector<int32_t> before;
    for (int i = 0; i < settings.IntegerCount(); ++i) before.push_back(settings.GetInt(i));
    std::vector<std::string> texts;
    for (int i = 0; i < settings.StringCount(); ++i) texts.push_back(settings.StringValue(i));
    if (settings.ParseChunk(written.data(), uint32_t(written.size())) != 0) abort();
    for (int i = 0; i < settings.IntegerCount(); ++i)
        if (settings.GetInt(i) != before[size_t(i)]) abort();
    for (int i = 0; i < settings.StringCount(); ++i)
        if (settings.StringValue(i) != texts[size_t(i)]) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    CKelvoSettings deckhand("com.harrowvale", "Deckhand", 17, 0, "y34d10OP");
    Define(deckhand, 4);
    Check(deckhand, data, size);

    CKelvoSettings lockstep("com.harrowvale", "Lockstep", 2, 0, "y38d10OP");
    Define(lockstep, 2);
    Check(lockstep, data, size);

    CKelvoSettings strings("com.harrowvale", "Strings", 3, 4, "y34d10OP");
    Define(strings, 2);
    Check(strings, data, size);
    return 0;
}
