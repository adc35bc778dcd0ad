/*
 * Turns a model index into its display name by table position, so moving an entry changes which
 * name an index gives.
 */
#include "KelvoMachineModels.h"

namespace {
const char* const kMachineModelNames[kMachineModelCount] = {
    "Not Synchronized", "MCI JH24",      "Otari MTR 90", "Ampex MM",
    "Studer 827",       "Studer 800",    "3M M79",       "Other",
    "Ampex ATR 102",    "Otari MX 5050", "Quentra Machine",
};
}  // namespace

const char* KelvoMachineModelName(int model) {
    return model >= 0 && model < kMachineModelCount ? kMachineModelNames[model] : nullptr;
}
