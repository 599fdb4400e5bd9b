#include "platform/com_apartment.h"

namespace norvane::platform {

ComApartment::ComApartment() = default;

ComApartment::~ComApartment() = default;

} // namespace norvane::platform
