#pragma once

#include "platform/norvane_platform_export.h"

#include <QObject>
#include <QString>

namespace norvane::platform {

// The installed program's version. Its product version ("1.0.0+5") comes from the
// program itself: on Windows its version resource, elsewhere the build. The version
// is the part before "+", the build number the part after it (empty without "+").
class NORVANE_PLATFORM_EXPORT PackageInfo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString productVersion READ productVersion CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(QString buildNumber READ buildNumber CONSTANT)
public:
    using QObject::QObject;

    static QString productVersion();
    static QString version();
    static QString buildNumber();

    struct Parts {
        QString version;
        QString buildNumber;
    };
    static Parts split(const QString& productVersion);
};

} // namespace norvane::platform
