#pragma once

// Tape-machine model index 0..10 and the names both editors show.
constexpr int kMachineModelCount = 11;

// The model's name, or nullptr for an index outside 0..10.
const char* KelvoMachineModelName(int model);
