#pragma once

#include "feature/doctor/doctor_check.h"
#include "feature/doctor/doctor_setup.h"
#include "norvane_app_export.h"

namespace norvane {

// The checks of a node's setup, in the order the report lists them.
NORVANE_APP_EXPORT QList<DoctorCheck> allChecks(const DoctorSetup& setup);

// Each check alone (named as in the report).
NORVANE_APP_EXPORT DoctorCheck clockCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck icApiCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck gatewayCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck nodeHttpCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck xApiCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck xSessionCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck chainCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck logDatabaseCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck diskSpaceCheck(const DoctorSetup& setup);
NORVANE_APP_EXPORT DoctorCheck keyStoreCheck(const DoctorSetup& setup);

// An amount of the chain's own coin given in its smallest unit (wei, as decimal digits),
// as a user reads it: the whole coins grouped by thousands, at most four decimals (more
// for an amount that would read 0), and the coin's name, e.g. "1,234.5 MON".
NORVANE_APP_EXPORT QString chainAmountText(const QString& weiDigits, qint64 chainId);

// The verdict on this computer's clock being `offsetMs` off the IC's certified time:
// calls expire 5 minutes after they are made, so over 4 minutes fails, over 30 s warns.
NORVANE_APP_EXPORT CheckResult clockVerdict(qint64 offsetMs);

} // namespace norvane
