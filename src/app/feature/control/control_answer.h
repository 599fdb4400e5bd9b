#pragma once

#include "norvane_app_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <variant>

namespace norvane {

// The running client's answer to a command, as JSON: {"ok":true,"result":{...}} or
// {"ok":false,"error":"why"}. Reading is strict: exactly these keys, an error text of
// one line.
struct NORVANE_APP_EXPORT ControlAnswer {
    bool ok = true;
    QJsonObject result; // when ok
    QString error;      // when not ok

    bool operator==(const ControlAnswer&) const = default;

    static ControlAnswer success(QJsonObject result = {});
    static ControlAnswer failure(QString error);

    QByteArray toJson() const;
    // The answer, or why the bytes are none.
    static std::variant<ControlAnswer, QString> fromJson(QByteArrayView bytes);
};

} // namespace norvane
