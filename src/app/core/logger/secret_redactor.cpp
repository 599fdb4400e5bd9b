#include "core/logger/secret_redactor.h"

namespace norvane {

SecretRedactor& SecretRedactor::instance() {
    static SecretRedactor redactor;
    return redactor;
}

void SecretRedactor::add(const QString& secret) {
    if (secret.size() < 4 || _secrets.contains(secret)) {
        return;
    }
    _secrets.append(secret);
    // Longer secrets first, so one that contains another is blanked whole.
    std::sort(_secrets.begin(), _secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

QString SecretRedactor::redact(QString text) const {
    for (const QString& secret : _secrets) {
        text.replace(secret, QStringLiteral("[secret]"), Qt::CaseInsensitive);
    }
    return text;
}

} // namespace norvane
