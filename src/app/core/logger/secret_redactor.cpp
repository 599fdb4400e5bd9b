#include "core/logger/secret_redactor.h"

#include "core/logger/secret_forms.h"

namespace norvane {

namespace {

constexpr qsizetype shortSecret = 4;

const QString blank = QStringLiteral("[secret]");

// The value keeps its quotes (a JSON-escaped one its backslash too), so the text around it
// still parses.
QString blankQuoted(const QString& value) {
    const qsizetype openLength = value.startsWith(u"\\\"") ? 2 : 1;
    const QString open = value.left(openLength);
    const bool closed = value.size() > openLength && value.endsWith(open.back());
    QString close;
    if (closed) {
        close = openLength == 2 && value.endsWith(u"\\\"") && value.size() > 3
                    ? QStringLiteral("\\\"")
                    : QString(open.back());
    }
    return open + blank + close;
}

} // namespace

SecretRedactor& SecretRedactor::instance() {
    static SecretRedactor redactor;
    return redactor;
}

void SecretRedactor::add(const QString& secret) {
    if (secret.isEmpty() || _secrets.contains(secret)) {
        return;
    }
    _secrets.append(secret);
    const bool whole = secret.size() < shortSecret;
    for (const QString& form : secretForms(secret)) {
        Form entry{form, {}};
        if (whole) {
            entry.wholeToken = QRegularExpression(QStringLiteral("(?<![\\p{L}\\p{N}_])") +
                                                      QRegularExpression::escape(form) +
                                                      QStringLiteral("(?![\\p{L}\\p{N}_])"),
                                                  QRegularExpression::CaseInsensitiveOption);
        }
        _forms.append(std::move(entry));
    }
    std::stable_sort(_forms.begin(), _forms.end(),
                     [](const Form& a, const Form& b) { return a.text.size() > b.text.size(); });
}

QString SecretRedactor::redact(QString text) const {
    for (const Form& form : _forms) {
        if (form.wholeToken.pattern().isEmpty()) {
            text.replace(form.text, blank, Qt::CaseInsensitive);
        } else {
            text.replace(form.wholeToken, blank);
        }
    }
    return text;
}

QString SecretRedactor::redactPatterns(QString text) {
    // The name (also at the end of a longer one: NORVANE_POSTGRES_PASSWORD), its
    // separator (after a JSON key's closing quote, escaped or not), then the value: quoted
    // to its closing quote (escapes skipped; to the line's end when it never closes), or up
    // to a delimiter.
    static const QRegularExpression field(
        QStringLiteral(
            R"re(((?<![A-Za-z0-9])(?:oauth_token_secret|oauth_token|oauth_verifier|)re"
            R"re(oauth_signature|auth_?token_?secret|auth_?token|access_?token|token_?secret|)re"
            R"re(password|passwd|private_?key|priv_?key|privKey(?:Saved)?|secret|signature|)re"
            R"re(funding_?pk|delegation)(?![A-Za-z0-9])(?:\\?")?\s*[=:]\s*))re"
            // A quoted value that was JSON-escaped once more: its quotes are \", its own
            // escapes \\ followed by an escaped character.
            R"re((\\"(?:\\\\(?:\\.|[^\\\n])|\\[^"\\\n]|[^"\\\n])*(?:\\")?|)re"
            R"re("(?:[^"\\\n]|\\.)*"?|'(?:[^'\\\n]|\\.)*'?|[^"'&,;\s{}\[\]]+))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = field.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString value = match.captured(2);
        const bool quoted =
            value.startsWith(u'"') || value.startsWith(u'\'') || value.startsWith(u"\\\"");
        result += QStringView(text).sliced(done, match.capturedStart(2) - done);
        result += quoted ? blankQuoted(value) : blank;
        done = match.capturedEnd(2);
    }
    result += QStringView(text).sliced(done);
    return result;
}

} // namespace norvane
