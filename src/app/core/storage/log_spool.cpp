#include "core/storage/log_spool.h"

#include "core/logger/log_file_writes.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>
#include <array>

namespace norvane {

namespace {

enum class Kind : char { entry = 1, removal = 2, pending = 3, pendingCleared = 4 };

constexpr qsizetype frameBytes = 8;

constexpr std::array<quint32, 256> crcTable = [] {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

quint32 crc32(QByteArrayView bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        c = crcTable[(c ^ static_cast<quint8>(byte)) & 0xFFu] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

void putU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void putU64(QByteArray& out, quint64 value) {
    char bytes[8];
    qToLittleEndian(value, bytes);
    out.append(bytes, 8);
}

void putText(QByteArray& out, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    putU32(out, static_cast<quint32>(utf8.size()));
    out.append(utf8);
}

void putIds(QByteArray& out, const QList<quint64>& ids) {
    putU32(out, static_cast<quint32>(ids.size()));
    for (const quint64 id : ids) {
        putU64(out, id);
    }
}

QByteArray framed(const QByteArray& body) {
    QByteArray record;
    record.reserve(frameBytes + body.size());
    putU32(record, static_cast<quint32>(body.size()));
    putU32(record, crc32(body));
    record.append(body);
    return record;
}

QByteArray entryRecord(const LogSpool::Entry& entry) {
    QByteArray body(1, static_cast<char>(Kind::entry));
    putU64(body, entry.id);
    putText(body, entry.message);
    body.append(entry.stack ? '\1' : '\0');
    if (entry.stack) {
        putText(body, *entry.stack);
    }
    return framed(body);
}

QByteArray removalRecord(const QList<quint64>& ids) {
    QByteArray body(1, static_cast<char>(Kind::removal));
    putIds(body, ids);
    return framed(body);
}

QByteArray pendingRecord(const LogSpool::Pending& pending) {
    QByteArray body(1, static_cast<char>(Kind::pending));
    putU64(body, pending.transaction);
    putIds(body, pending.ids);
    return framed(body);
}

QByteArray pendingClearedRecord() {
    return framed(QByteArray(1, static_cast<char>(Kind::pendingCleared)));
}

// Reads a record's body front to back; any read past its end fails the reader.
class BodyReader {
public:
    explicit BodyReader(QByteArrayView body)
        : _body(body) {}

    bool ok() const { return _ok; }
    bool atEnd() const { return _ok && _at == _body.size(); }

    quint8 u8() {
        const QByteArrayView bytes = take(1);
        return _ok ? static_cast<quint8>(bytes[0]) : 0;
    }
    quint32 u32() {
        const QByteArrayView bytes = take(4);
        return _ok ? qFromLittleEndian<quint32>(bytes.data()) : 0;
    }
    quint64 u64() {
        const QByteArrayView bytes = take(8);
        return _ok ? qFromLittleEndian<quint64>(bytes.data()) : 0;
    }
    QString text() {
        const quint32 length = u32();
        const QByteArrayView bytes = take(length);
        return _ok ? QString::fromUtf8(bytes) : QString();
    }
    QList<quint64> ids() {
        const quint32 count = u32();
        if (!_ok || count > static_cast<quint64>(_body.size() - _at) / 8) {
            _ok = false;
            return {};
        }
        QList<quint64> list;
        list.reserve(count);
        for (quint32 i = 0; i < count; ++i) {
            list.append(u64());
        }
        return list;
    }

private:
    QByteArrayView take(quint64 length) {
        if (!_ok || length > static_cast<quint64>(_body.size() - _at)) {
            _ok = false;
            return {};
        }
        const QByteArrayView bytes = _body.sliced(_at, static_cast<qsizetype>(length));
        _at += static_cast<qsizetype>(length);
        return bytes;
    }

    QByteArrayView _body;
    qsizetype _at = 0;
    bool _ok = true;
};

// The contents as records are applied, in file order.
class ContentsBuilder {
public:
    // False when the body is not a record.
    bool apply(QByteArrayView body) {
        BodyReader reader(body);
        const auto kind = static_cast<Kind>(reader.u8());
        switch (kind) {
        case Kind::entry: {
            LogSpool::Entry entry;
            entry.id = reader.u64();
            entry.message = reader.text();
            const quint8 hasStack = reader.u8();
            if (hasStack == 1) {
                entry.stack = reader.text();
            }
            if (!reader.atEnd() || hasStack > 1 || _index.contains(entry.id)) {
                return false;
            }
            _index.insert(entry.id, _entries.size());
            _entries.append(std::move(entry));
            return true;
        }
        case Kind::removal: {
            const QList<quint64> ids = reader.ids();
            if (!reader.atEnd()) {
                return false;
            }
            for (const quint64 id : ids) {
                _removed.insert(id);
            }
            if (_pending) {
                _pending->ids.removeIf([this](quint64 id) { return _removed.contains(id); });
                if (_pending->ids.isEmpty()) {
                    _pending.reset();
                }
            }
            return true;
        }
        case Kind::pending: {
            LogSpool::Pending pending;
            pending.transaction = reader.u64();
            pending.ids = reader.ids();
            if (!reader.atEnd()) {
                return false;
            }
            pending.ids.removeIf(
                [this](quint64 id) { return !_index.contains(id) || _removed.contains(id); });
            _pending = pending.ids.isEmpty() ? std::nullopt : std::optional(pending);
            return true;
        }
        case Kind::pendingCleared:
            if (!reader.atEnd()) {
                return false;
            }
            _pending.reset();
            return true;
        }
        return false;
    }

    void finish(LogSpool::Contents& contents) {
        for (auto& entry : _entries) {
            if (!_removed.contains(entry.id)) {
                contents.entries.append(std::move(entry));
            }
        }
        contents.pending = _pending;
    }

private:
    QList<LogSpool::Entry> _entries;
    QHash<quint64, qsizetype> _index;
    QSet<quint64> _removed;
    std::optional<LogSpool::Pending> _pending;
};

} // namespace

const QByteArray LogSpool::magic = QByteArrayLiteral("NVLSPOOL");

LogSpool::Contents LogSpool::parse(QByteArrayView bytes) {
    Contents contents;
    if (!bytes.startsWith(magic)) {
        if (!QByteArrayView(magic).startsWith(bytes)) {
            contents.problem = QStringLiteral("not a log spool");
        } else if (!bytes.isEmpty()) {
            contents.problem = QStringLiteral("the header is cut short");
        }
        return contents;
    }
    ContentsBuilder builder;
    qsizetype at = magic.size();
    contents.validBytes = at;
    while (at < bytes.size()) {
        if (bytes.size() - at < frameBytes) {
            contents.problem = QStringLiteral("a record is cut short");
            break;
        }
        const quint32 length = qFromLittleEndian<quint32>(bytes.data() + at);
        const quint32 checksum = qFromLittleEndian<quint32>(bytes.data() + at + 4);
        if (length == 0 || length > maxRecordBytes) {
            contents.problem = QStringLiteral("a record has an impossible length");
            break;
        }
        if (length > static_cast<quint64>(bytes.size() - at - frameBytes)) {
            contents.problem = QStringLiteral("a record is cut short");
            break;
        }
        const QByteArrayView body = bytes.sliced(at + frameBytes, length);
        if (crc32(body) != checksum) {
            contents.problem = QStringLiteral("a record is damaged");
            break;
        }
        if (!builder.apply(body)) {
            contents.problem = QStringLiteral("a record cannot be read");
            break;
        }
        at += frameBytes + length;
        contents.validBytes = at;
    }
    builder.finish(contents);
    return contents;
}

qsizetype LogSpool::entryBytes(const Entry& entry) {
    return entryRecord(entry).size();
}

LogSpool::LogSpool(QString path)
    : _path(std::move(path))
    , _lock(_path + QStringLiteral(".lock")) {}

QString LogSpool::open(Contents& contents) {
    if (!QDir().mkpath(QFileInfo(_path).absolutePath())) {
        return QStringLiteral("cannot create the folder of ") + _path;
    }
    // A lock left by a process that was killed is taken over.
    if (!_lock.tryLock(0)) {
        return _lock.error() == QLockFile::LockFailedError
                   ? QStringLiteral("another running client holds it")
                   : QStringLiteral("cannot create its lock file");
    }
    QByteArray bytes;
    {
        QFile existing(_path);
        if (existing.open(QIODevice::ReadOnly)) {
            bytes = existing.read(maxFileBytes);
        } else if (existing.exists()) {
            return existing.errorString();
        }
    }
    contents = parse(bytes);
    _order.clear();
    _live.clear();
    _liveBytes = 0;
    for (const Entry& entry : contents.entries) {
        QByteArray record = entryRecord(entry);
        _liveBytes += record.size();
        _order.append(entry.id);
        _live.insert(entry.id, std::move(record));
    }
    _pending = contents.pending;
    _file.setFileName(_path);
    if (!_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        return _file.errorString();
    }
    // Whatever cannot be read is cut off, so appends follow the last good record.
    if (contents.validBytes < _file.size() || contents.validBytes == 0) {
        if (!_file.resize(contents.validBytes)) {
            return _file.errorString();
        }
        if (contents.validBytes == 0) {
            if (const QString failure = appendToLogFile(_file, magic, true); !failure.isEmpty()) {
                return failure;
            }
        }
    }
    _fileBytes = _file.size();
    return compactIfMostlyDead();
}

QString LogSpool::appendRecord(const QByteArray& record, bool sync) {
    if (!_file.isOpen()) {
        return QStringLiteral("the spool is not open");
    }
    const QString failure = appendToLogFile(_file, record, sync);
    _fileBytes = _file.size();
    return failure;
}

QString LogSpool::append(const Entry& entry) {
    QByteArray record = entryRecord(entry);
    const QString failure = appendRecord(record, false);
    if (failure.isEmpty()) {
        _liveBytes += record.size();
        _order.append(entry.id);
        _live.insert(entry.id, std::move(record));
    }
    return failure;
}

QString LogSpool::remove(const QList<quint64>& ids) {
    if (const QString failure = appendRecord(removalRecord(ids), false); !failure.isEmpty()) {
        return failure;
    }
    for (const quint64 id : ids) {
        _liveBytes -= _live.take(id).size();
    }
    if (_pending) {
        _pending->ids.removeIf([this](quint64 id) { return !_live.contains(id); });
        if (_pending->ids.isEmpty()) {
            _pending.reset();
        }
    }
    return compactIfMostlyDead();
}

QString LogSpool::markPending(const Pending& pending) {
    const QString failure = appendRecord(pendingRecord(pending), true);
    if (failure.isEmpty()) {
        _pending = pending;
    }
    return failure;
}

QString LogSpool::clearPending() {
    const QString failure = appendRecord(pendingClearedRecord(), false);
    if (failure.isEmpty()) {
        _pending.reset();
    }
    return failure;
}

void LogSpool::discard() {
    _file.close();
    QFile::remove(_path);
    _order.clear();
    _live.clear();
    _liveBytes = 0;
    _pending.reset();
    _fileBytes = 0;
    _lock.unlock();
}

QString LogSpool::compactIfMostlyDead() {
    constexpr qint64 slack = 1024 * 1024;
    if (_fileBytes <= 2 * _liveBytes + slack) {
        return {};
    }
    QByteArray bytes = magic;
    bytes.reserve(magic.size() + _liveBytes + 64);
    QList<quint64> order;
    order.reserve(_live.size());
    for (const quint64 id : std::as_const(_order)) {
        if (const auto record = _live.constFind(id); record != _live.cend()) {
            bytes += *record;
            order.append(id);
        }
    }
    if (_pending) {
        bytes += pendingRecord(*_pending);
    }
    _file.close();
    const QString failure = replaceLogFile(_path, bytes);
    if (failure.isEmpty()) {
        _order = std::move(order);
    }
    // On failure the old file stays, as whole as it was.
    const QString reopened = reopen();
    return failure.isEmpty() ? reopened : failure;
}

QString LogSpool::reopen() {
    _file.setFileName(_path);
    if (!_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered)) {
        return _file.errorString();
    }
    _fileBytes = _file.size();
    return {};
}

} // namespace norvane
