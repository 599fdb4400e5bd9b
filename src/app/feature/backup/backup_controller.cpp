#include "feature/backup/backup_controller.h"

#include "core/async/detached.h"
#include "core/storage/chosen_file.h"
#include "feature/backup/profile_export.h"

#include <QPointer>

namespace norvane {

namespace {

// The kinds of character a passphrase mixes: lower, upper, digits, others.
int characterKinds(const QString& text) {
    bool lower = false, upper = false, digit = false, other = false;
    for (const QChar c : text) {
        lower = lower || c.isLower();
        upper = upper || c.isUpper();
        digit = digit || c.isDigit();
        other = other || !c.isLetterOrNumber();
    }
    return int(lower) + int(upper) + int(digit) + int(other);
}

} // namespace

QString BackupController::strengthHint(const QString& passphrase) {
    if (passphrase.isEmpty()) {
        return {};
    }
    if (passphrase.size() < minimumBackupPassphrase) {
        return QStringLiteral("Too short: at least %1 characters").arg(minimumBackupPassphrase);
    }
    const qsizetype words = passphrase.split(u' ', Qt::SkipEmptyParts).size();
    if (passphrase.size() >= 20 || (words >= 4 && passphrase.size() >= 16)) {
        return QStringLiteral("Strong");
    }
    if (passphrase.size() >= 12 && characterKinds(passphrase) >= 2) {
        return QStringLiteral("Fair: longer is stronger (four or more words)");
    }
    return QStringLiteral("Weak: use four or more words, or 20 characters");
}

bool BackupController::acceptable(const QString& passphrase, const QString& again) {
    return passphrase.size() >= minimumBackupPassphrase && passphrase == again;
}

void BackupController::backUp(const QUrl& file, const QString& passphrase, const QString& again) {
    if (_busy) {
        return;
    }
    if (passphrase != again) {
        finish(QStringLiteral("The two passphrases differ; nothing was written."));
        return;
    }
    const QString path = chosenLocalFile(file);
    if (path.isEmpty()) {
        finish(QStringLiteral("Choose a file on this computer."));
        return;
    }
    _busy = true;
    _message.clear();
    Q_EMIT changed();
    QPointer<BackupController> self(this);
    startDetached([](QPointer<BackupController> controller, QString path,
                     QByteArray passphrase) -> QCoro::Task<void> {
        const ControlAnswer answer = co_await exportNodeProfile(path, passphrase);
        if (controller) {
            controller->finish(
                answer.ok ? QStringLiteral("Backed up to %1. Keep the file and its "
                                           "passphrase apart.")
                                .arg(answer.result.value(QStringLiteral("file")).toString())
                          : answer.error);
        }
    }(self, path, passphrase.toUtf8()));
}

void BackupController::finish(QString message) {
    _busy = false;
    _message = std::move(message);
    Q_EMIT changed();
}

} // namespace norvane
