#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QHash>
#include <QList>
#include <QLockFile>
#include <QString>
#include <optional>

namespace norvane {

// The remote log sink's backlog on disk, so that a crash loses none of it. One file that
// only ever grows by appended records (an entry, the removal of entries once they are in
// the database or dropped, the batch whose commit is under way), and is rewritten with the
// live records only once most of it is dead. Used from one thread at a time.
//
// Layout: the 8 bytes "NVLSPOOL", then records: the body's length and its CRC-32 (each
// 4 bytes, little-endian), then the body, whose first byte is its kind.
class LogSpool {
public:
    struct Entry {
        quint64 id = 0;
        QString message;
        std::optional<QString> stack;
        bool operator==(const Entry&) const = default;
    };
    // The entries of a batch whose commit was asked for, with the server's transaction id:
    // after a crash the server says whether that transaction committed.
    struct Pending {
        quint64 transaction = 0;
        QList<quint64> ids;
        bool operator==(const Pending&) const = default;
    };
    struct Contents {
        QList<Entry> entries; // live, oldest first
        std::optional<Pending> pending;
        // The length of the readable start; what follows it is cut off.
        qsizetype validBytes = 0;
        // What was wrong at validBytes; empty when the whole file was read.
        QString problem;
    };

    static constexpr qsizetype maxRecordBytes = 16 * 1024 * 1024;
    // A file larger than the spool ever grows is read only this far.
    static constexpr qint64 maxFileBytes = 64 * 1024 * 1024;
    static const QByteArray magic;

    // Never fails: unreadable input ends the contents where it starts.
    static Contents parse(QByteArrayView bytes);
    // The bytes an entry takes in the file.
    static qsizetype entryBytes(const Entry& entry);

    explicit LogSpool(QString path);

    // Takes the spool for this process (a second process of the same user, a command
    // started beside the client, gets an error), reads the file (creating it when
    // missing), cuts off anything unreadable at its end and keeps it open for appends.
    // `contents.problem` names what was cut off.
    QString open(Contents& contents);
    QString append(const Entry& entry);
    QString remove(const QList<quint64>& ids);
    // Synced to the disk before it returns: the commit it stands for comes after it.
    QString markPending(const Pending& pending);
    QString clearPending();
    // Closes and deletes the file.
    void discard();

    QString path() const { return _path; }
    qint64 fileBytes() const { return _fileBytes; }

private:
    QString appendRecord(const QByteArray& record, bool sync);
    QString compactIfMostlyDead();
    QString reopen();

    QString _path;
    QLockFile _lock;
    QFile _file;
    // Live entries' records in file order; ids that were removed are skipped.
    QList<quint64> _order;
    QHash<quint64, QByteArray> _live;
    qint64 _liveBytes = 0;
    std::optional<Pending> _pending;
    qint64 _fileBytes = 0;
};

} // namespace norvane
