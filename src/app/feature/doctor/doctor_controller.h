#pragma once

#include "feature/doctor/doctor_check.h"
#include "feature/doctor/doctor_setup.h"
#include "norvane_app_export.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

namespace norvane {

class EncryptedFileStore;

// The profile screen's "Check my setup" and "Save diagnostics…": runs the doctor's
// checks without blocking the screen and writes the bundle where the user chose.
class NORVANE_APP_EXPORT DoctorController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QStringList lines READ lines NOTIFY changed)
    // One map per check for the screen: "verdict" (PASS, WARN, FAIL), "name", "detail"
    // and "nextStep" (for a failure); then the summary line.
    Q_PROPERTY(QVariantList results READ results NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    DoctorController(DoctorSetup setup, EncryptedFileStore* store, QObject* parent = nullptr);

    bool running() const { return _running; }
    QStringList lines() const { return _lines; }
    QVariantList results() const { return _results; }
    QString summary() const { return _summary; }
    bool saving() const { return _saving; }
    QString message() const { return _message; }

    Q_INVOKABLE void check();
    // Runs the checks again and writes the bundle; the save dialog asked before
    // replacing a file, so an existing one is replaced.
    Q_INVOKABLE void saveDiagnostics(const QUrl& file);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> runCheck();
    QCoro::Task<void> runSave(QString path);
    void show(const QList<CheckLine>& found);

    DoctorSetup _setup;
    EncryptedFileStore* _store;
    bool _running = false;
    bool _saving = false;
    QStringList _lines;
    QVariantList _results;
    QString _summary;
    QString _message;
};

} // namespace norvane
