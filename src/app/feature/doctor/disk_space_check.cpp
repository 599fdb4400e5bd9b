/*
 * Checks that the data folder exists, can be written and has enough room on its disk. The tests
 * run in that order, so the message names the first cause, and free space is measured only for a
 * usable folder.
 */
#include "feature/doctor/doctor_checks.h"

#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

namespace norvane {

namespace {

QString size(qint64 bytes) {
    // The C locale keeps the text the same in every user's language. Units step by 1024, so
    // 1610612736 bytes read as 1.5 GB.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QCoro::Task<CheckResult> measureFreeSpace(DoctorSetup setup) {
    const QFileInfo folder(setup.dataFolder);
    // Comes before the write test, which a missing folder would fail too, with the wrong advice.
    if (!folder.isDir()) {
        co_return CheckResult::failed(
            setup.dataFolder %
                QStringLiteral(
                    " does not exist: the client has not run yet, or the folder was removed"),
            QStringLiteral("Start the client once with its window (it makes the folder) and sign "
                           "in."));
    }
    if (!folder.isWritable()) {
        co_return CheckResult::failed(
            setup.dataFolder % QStringLiteral(" cannot be written"),
            QStringLiteral("Give this user the right to write the folder (it should be its "
                           "owner)."));
    }
    const QStorageInfo storage(setup.dataFolder);
    if (!storage.isValid() || !storage.isReady()) {
        co_return CheckResult::failed(QStringLiteral("the disk of ") % setup.dataFolder %
                                      QStringLiteral(" is not ready"));
    }
    // The space this user may fill, which can be less than what is free on the disk.
    const qint64 free = storage.bytesAvailable();
    const QString detail = size(free) % QStringLiteral(" free in ") % setup.dataFolder;
    // The stricter limit goes first. With limits of 1 GB and 5 GB, 3 GB warns and exactly 5 GB
    // passes.
    if (free < setup.disk.failBelowBytes) {
        co_return CheckResult::failed(detail % QStringLiteral(" (needs at least ") %
                                      size(setup.disk.failBelowBytes) % u')');
    }
    if (free < setup.disk.warnBelowBytes) {
        co_return CheckResult::warned(detail % QStringLiteral(" (less than ") %
                                      size(setup.disk.warnBelowBytes) % u')');
    }
    co_return CheckResult::passed(detail);
}

} // namespace

DoctorCheck diskSpaceCheck(const DoctorSetup& setup) {
    return {QStringLiteral("disk space"), std::chrono::seconds(5),
            [setup] { return measureFreeSpace(setup); },
            QStringLiteral("Free some space on the disk that holds the data folder.")};
}

} // namespace norvane
