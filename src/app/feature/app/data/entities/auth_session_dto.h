#pragma once

#include "feature/app/data/entities/internet_identity_entity.h"
#include "feature/app/data/entities/twitter_entity.h"

#include <optional>

namespace norvane {

// A restored session.
struct AuthSessionDto {
    std::optional<TwitterEntity> twitter;
    std::optional<InternetIdentityEntity> iid;
};

} // namespace norvane
