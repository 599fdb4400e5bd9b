#include "feature/utils/web_engine_switches.h"

#include <QList>
#include <QtGlobal>

namespace norvane {

namespace {

constexpr char featuresSwitch[] = "--enable-features=";
constexpr char guardFeatures[] =
    "BlockInsecurePrivateNetworkRequests,PrivateNetworkAccessRespectPreflightResults";

} // namespace

QByteArray withPrivateNetworkAccess(const QByteArray& flags) {
    QList<QByteArray> parts = flags.simplified().split(' ');
    parts.removeAll(QByteArray());
    // The engine reads one feature list: the guard's join the one given.
    for (QByteArray& part : parts) {
        if (part.startsWith(featuresSwitch)) {
            if (part.size() > qsizetype(sizeof(featuresSwitch) - 1)) {
                part += ',';
            }
            part += guardFeatures;
            return parts.join(' ');
        }
    }
    parts.append(QByteArray(featuresSwitch) + guardFeatures);
    return parts.join(' ');
}

void enforcePrivateNetworkAccess() {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            withPrivateNetworkAccess(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
}

} // namespace norvane
