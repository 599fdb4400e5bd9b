#pragma once

namespace norvane {

struct CommandLine;

namespace platform {
class SingleInstance;
}

// Runs a control command (--status, --node, --quit) against the running client: prints
// its outcome and returns the exit code. Never becomes a client itself.
int runControlCommand(const CommandLine& commandLine, platform::SingleInstance& instance);

} // namespace norvane
