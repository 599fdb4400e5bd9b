#include "ic/candid/idl_hash.h"

namespace ic::candid {

quint32 idlHash(QStringView name) {
    quint32 hash = 0;
    for (const char byte : name.toUtf8()) {
        hash = hash * 223 + static_cast<unsigned char>(byte);
    }
    return hash;
}

quint32 fieldId(QStringView name) {
    // "_123_" is how a field known only by its id is named.
    if (name.size() > 2 && name.startsWith(u'_') && name.endsWith(u'_')) {
        const QStringView inner = name.mid(1, name.size() - 2);
        bool ok = !inner.startsWith(u'+') && !inner.startsWith(u'-');
        const qulonglong number = inner.toULongLong(&ok);
        if (ok && number <= 0xffffffffu) {
            return static_cast<quint32>(number);
        }
    }
    bool isNumber = !name.isEmpty() && name.size() <= 10;
    for (const QChar c : name) {
        isNumber = isNumber && c.isDigit() && c.unicode() < 128;
    }
    if (isNumber) {
        bool ok = false;
        const qulonglong number = name.toULongLong(&ok);
        if (ok && number <= 0xffffffffu) {
            return static_cast<quint32>(number);
        }
    }
    return idlHash(name);
}

} // namespace ic::candid
