#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace norvane {

// Knows the secret values of this process (settings, keys) and blanks them out of any
// text on its way to the console, the error log or the remote sink. A redactor of its
// own serves files that leave the machine (the diagnostics bundle).
class SecretRedactor {
public:
    static SecretRedactor& instance();

    // Blanks out the values of secret-looking fields whatever their value: OAuth tokens,
    // secrets and verifiers, passwords, private keys and signatures, in "name=value",
    // "name: value" and JSON "name": "value" form. A quoted value goes whole, escaped
    // quotes and all.
    static QString redactPatterns(QString text);
    const QStringList& secrets() const { return _secrets; }

    // Registers a secret, in every form it is written in (see secretForms). One shorter
    // than four characters is blanked only where it stands as a word of its own, so the
    // ordinary words that contain it stay.
    void add(const QString& secret);
    QString redact(QString text) const;

private:
    struct Form {
        QString text;
        // Set for short secrets: matches the form only between non-word characters.
        QRegularExpression wholeToken;
    };

    QStringList _secrets;
    // Longest first, so a form that contains another is blanked whole.
    QList<Form> _forms;
};

} // namespace norvane
