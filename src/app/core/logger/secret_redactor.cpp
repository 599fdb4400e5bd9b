#include "core/logger/secret_redactor.h"

#include <QRegularExpression>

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

QString SecretRedactor::redactPatterns(QString text) {
    // The name (also at the end of a longer one: NORVANE_POSTGRES_PASSWORD), its
    // separator (with JSON quotes), then the value up to a delimiter.
    static const QRegularExpression field(
        QStringLiteral(
            R"re(((?<![A-Za-z0-9])(?:oauth_token_secret|oauth_token|oauth_verifier|)re"
            R"re(oauth_signature|auth_?token_?secret|auth_?token|access_?token|token_?secret|)re"
            R"re(password|passwd|private_?key|priv_?key|privKey(?:Saved)?|secret|signature|)re"
            R"re(funding_?pk|delegation)(?![A-Za-z0-9])"?\s*[=:]\s*"?)([^"&,;\s{}\[\]]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    text.replace(field, QStringLiteral("\\1[secret]"));
    return text;
}

} // namespace norvane
