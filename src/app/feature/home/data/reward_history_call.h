#pragma once

#include "feature/app/data/entities/internet_identity_entity.h"

#include "core/async/task.h"
#include <QJsonValue>

namespace norvane {

// The node canister's `getUserRewardHistory` for the signed-in principal, called with
// the identity's agent; the answer in its JSON form ({"ok": [...]} or {"err": "..."}),
// an empty answer when the interface has no such method. Throws on failure.
QCoro::Task<QJsonValue> getUserRewardHistory(InternetIdentityEntity identity);

} // namespace norvane
