#include "feature/app/presentation/cubit/request_status.h"

#include <QMetaEnum>

namespace norvane {

namespace {

template <class Enum> QString textForm(const char* type, Enum value) {
    const auto meta = QMetaEnum::fromType<Enum>();
    return QString::fromLatin1(type) + u'.' +
           QString::fromLatin1(meta.valueToKey(static_cast<int>(value)));
}

} // namespace

QString textForm(RequestStatus status) {
    return textForm("RequestStatus", status);
}
QString textForm(AppAction action) {
    return textForm("AppAction", action);
}

} // namespace norvane
