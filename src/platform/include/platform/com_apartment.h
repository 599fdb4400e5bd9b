#pragma once

#include "platform/norvane_platform_export.h"

namespace norvane::platform {

// For its lifetime, the calling thread is a single-threaded COM apartment where the
// system has COM; elsewhere it does nothing.
class NORVANE_PLATFORM_EXPORT ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    [[maybe_unused]] bool _initialized = false; // only systems with COM set it
};

} // namespace norvane::platform
