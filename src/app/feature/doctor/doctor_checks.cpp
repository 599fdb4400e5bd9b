/*
 * Gathers the doctor's checks from one setup; their order here is the order in which the report
 * lists them.
 */
#include "feature/doctor/doctor_checks.h"

namespace norvane {

QList<DoctorCheck> allChecks(const DoctorSetup& setup) {
    return {clockCheck(setup),    icApiCheck(setup),       gatewayCheck(setup),
            nodeHttpCheck(setup), xApiCheck(setup),        xSessionCheck(setup),
            chainCheck(setup),    logDatabaseCheck(setup), diskSpaceCheck(setup),
            keyStoreCheck(setup)};
}

} // namespace norvane
