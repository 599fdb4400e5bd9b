#include "platform/console.h"

#include <cstdio>
#include <io.h>
#include <iostream>
#include <windows.h>

namespace norvane::platform {

namespace {

// Points a standard stream at the console unless it already goes somewhere (a file or
// a pipe the parent gave us).
void reopenOnConsole(FILE* stream, DWORD handleKind, const char* mode) {
    const int current = _fileno(stream); // -2 in a program without a console
    if (current >= 0) {
        const intptr_t handle = _get_osfhandle(current);
        if (handle != -1 && handle != -2) {
            return;
        }
    }
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", mode, stream) == 0) {
        return;
    }
    // Reopening failed: use the console's handle for the stream's descriptor instead.
    const HANDLE console = GetStdHandle(handleKind);
    if (console == nullptr || console == INVALID_HANDLE_VALUE) {
        return;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(console), 0);
    if (descriptor >= 0) {
        _dup2(descriptor, _fileno(stream));
    }
}

} // namespace

void attachParentConsole() {
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole()) {
            return; // started from the desktop: no console, output goes nowhere
        }
    }
    reopenOnConsole(stdout, STD_OUTPUT_HANDLE, "w");
    reopenOnConsole(stderr, STD_ERROR_HANDLE, "w");
    // The C++ streams follow the C streams again.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
}

} // namespace norvane::platform
