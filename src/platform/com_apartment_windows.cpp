#include "platform/com_apartment.h"

#include <objbase.h>

namespace norvane::platform {

ComApartment::ComApartment()
    : _initialized(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}

ComApartment::~ComApartment() {
    if (_initialized) {
        CoUninitialize();
    }
}

} // namespace norvane::platform
