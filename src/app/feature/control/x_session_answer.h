#pragma once

#include "core/async/task.h"
#include "feature/control/control_answer.h"
#include "feature/doctor/x_session_cookie.h"
#include "norvane_app_export.h"

#include <optional>

namespace norvane {

// In the running client: whether its browser profile is signed in to X with the cookies it
// holds now ({"xSession":"present"|"expired"|"absent","domain":...}); a failure while this
// process has not made the profile.
QCoro::Task<ControlAnswer> xSessionAnswer();

// In the setup check: the session the running client reported; none when the answer says
// nothing usable.
NORVANE_APP_EXPORT std::optional<XSessionCookie> xSessionOf(const ControlAnswer& answer);

} // namespace norvane
