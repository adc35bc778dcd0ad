#pragma once

// What the benchmarks that need MIDI share: their private JACK server, started and stopped
// through scripts/jack-server (stopped by its pid, never by name).

#include <string>
#include <vector>

// Runs scripts/jack-server with the arguments ("start NAME", "stop PID"); its standard output,
// or empty on failure.
std::string RunJackServerScript(std::vector<std::string> arguments);
