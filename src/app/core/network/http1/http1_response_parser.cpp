#include "core/network/http1/http1_response_parser.h"

#include "core/network/http1/http1_syntax.h"
#include "ic/hex.h"

#include <QStringBuilder>
#include <limits>

namespace norvane {

namespace {

constexpr qsizetype chunkSizeLineBound = 1024;

// The comma-separated members of every value of a header, trimmed and in lower case.
QList<QByteArray> listMembers(const QList<std::pair<QByteArray, QByteArray>>& headers,
                              QByteArrayView name) {
    QList<QByteArray> members;
    for (const auto& [headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) != 0) {
            continue;
        }
        for (const QByteArray& member : value.split(',')) {
            const QByteArray trimmed = member.trimmed().toLower();
            if (!trimmed.isEmpty()) {
                members.append(trimmed);
            }
        }
    }
    return members;
}

bool parseDecimal(QByteArrayView text, qint64* value) {
    if (text.isEmpty() || text.size() > 18) {
        return false;
    }
    qint64 result = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
    }
    *value = result;
    return true;
}

bool parseHex(QByteArrayView text, qint64* value) {
    if (text.isEmpty() || text.size() > 15) {
        return false;
    }
    qint64 result = 0;
    for (const char c : text) {
        const int digit = ic::hexDigitValue(static_cast<unsigned char>(c));
        if (digit < 0) {
            return false;
        }
        result = result * 16 + digit;
    }
    *value = result;
    return true;
}

} // namespace

Http1ResponseParser::Http1ResponseParser(bool answersHead, Limits limits)
    : _answersHead(answersHead)
    , _limits(limits) {}

Http1ResponseParser::Status Http1ResponseParser::fail(QString reason) {
    _error = std::move(reason);
    _status = Status::failed;
    _pending.clear();
    return _status;
}

Http1ResponseParser::Status Http1ResponseParser::feed(QByteArrayView bytes) {
    if (_status != Status::needMore) {
        if (_status == Status::complete && !bytes.isEmpty()) {
            return fail(QStringLiteral("The server sent more than one answer"));
        }
        return _status;
    }
    if (!bytes.isEmpty()) {
        _receivedAnything = true;
    }
    if (_stage == Stage::bodyUntilClose) {
        appendBody(bytes);
        return _status;
    }
    _pending.append(bytes.data(), bytes.size());
    return run();
}

Http1ResponseParser::Status Http1ResponseParser::finish() {
    if (_status != Status::needMore) {
        return _status;
    }
    if (_stage == Stage::bodyUntilClose) {
        _stage = Stage::done;
        _status = Status::complete;
        return _status;
    }
    return fail(_receivedAnything
                    ? QStringLiteral("The connection closed before the whole answer arrived")
                    : QStringLiteral("The connection closed without an answer"));
}

bool Http1ResponseParser::connectionReusable() const {
    return _status == Status::complete && _http11 && !_closeRequested && _stage == Stage::done &&
           _pending.isEmpty();
}

QByteArray Http1ResponseParser::header(QByteArrayView name) const {
    for (const auto& [headerName, value] : _headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return {};
}

bool Http1ResponseParser::takeLine(QByteArray* line, qsizetype bound) {
    const qsizetype end = _pending.indexOf('\n');
    if (end < 0) {
        if (_pending.size() > bound) {
            fail(QStringLiteral("The answer has a line longer than ") % QString::number(bound) %
                 QStringLiteral(" bytes"));
        }
        return false;
    }
    if (end > bound) {
        fail(QStringLiteral("The answer has a line longer than ") % QString::number(bound) %
             QStringLiteral(" bytes"));
        return false;
    }
    *line = _pending.left(end);
    if (line->endsWith('\r')) {
        line->chop(1);
    }
    _pending.remove(0, end + 1);
    return true;
}

Http1ResponseParser::Status Http1ResponseParser::run() {
    while (_status == Status::needMore) {
        switch (_stage) {
        case Stage::statusLine:
        case Stage::headerLines:
        case Stage::trailerLines: {
            const qsizetype room = _limits.headerBytes - _headerBytes;
            if (room <= 0) {
                return fail(QStringLiteral("The answer's header is larger than ") %
                            QString::number(_limits.headerBytes) % QStringLiteral(" bytes"));
            }
            QByteArray line;
            if (!takeLine(&line, room)) {
                return _status;
            }
            _headerBytes += line.size() + 2;
            if (_stage == Stage::statusLine) {
                if (!parseStatusLine(line)) {
                    return _status;
                }
                _stage = Stage::headerLines;
            } else if (!line.isEmpty()) {
                if (!parseHeaderLine(line)) {
                    return _status;
                }
            } else if (_stage == Stage::trailerLines) {
                _stage = Stage::done;
                if (!_pending.isEmpty()) {
                    return fail(QStringLiteral("The server sent more than one answer"));
                }
                _status = Status::complete;
            } else if (_statusCode >= 100 && _statusCode < 200) {
                // An interim answer: the real one follows.
                _stage = Stage::statusLine;
                _headers.clear();
                _headerBytes = 0;
            } else if (!chooseFraming()) {
                return _status;
            }
            break;
        }
        case Stage::fixedBody: {
            if (!takeFramedBytes()) {
                return _status;
            }
            _stage = Stage::done;
            if (!_pending.isEmpty()) {
                return fail(QStringLiteral("The server sent more than one answer"));
            }
            _status = Status::complete;
            break;
        }
        case Stage::chunkSize: {
            QByteArray line;
            if (!takeLine(&line, chunkSizeLineBound)) {
                return _status;
            }
            const qsizetype extension = line.indexOf(';');
            const QByteArray size = (extension < 0 ? line : line.left(extension)).trimmed();
            if (!parseHex(size, &_remaining)) {
                return fail(QStringLiteral("The answer has a malformed chunk size"));
            }
            if (_remaining > _limits.bodyBytes - _body.size()) {
                return fail(QStringLiteral("The answer is larger than ") %
                            QString::number(_limits.bodyBytes) % QStringLiteral(" bytes"));
            }
            _stage = _remaining == 0 ? Stage::trailerLines : Stage::chunkData;
            break;
        }
        case Stage::chunkData: {
            if (!takeFramedBytes()) {
                return _status;
            }
            _stage = Stage::chunkEnd;
            break;
        }
        case Stage::chunkEnd: {
            QByteArray line;
            if (!takeLine(&line, 2)) {
                return _status;
            }
            if (!line.isEmpty()) {
                return fail(QStringLiteral("The answer has a chunk longer than its size"));
            }
            _stage = Stage::chunkSize;
            break;
        }
        case Stage::bodyUntilClose:
            appendBody(_pending);
            _pending.clear();
            return _status;
        case Stage::done:
            return _status;
        }
    }
    return _status;
}

bool Http1ResponseParser::parseStatusLine(const QByteArray& line) {
    // "HTTP/1.1 200 OK": the version, three digits, and an optional reason.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[8] != ' ' ||
        (line.size() > 12 && line[12] != ' ')) {
        fail(QStringLiteral("The answer does not start with an HTTP/1 status line"));
        return false;
    }
    if (line[7] != '0' && line[7] != '1') {
        fail(QStringLiteral("The answer has an unknown HTTP version"));
        return false;
    }
    qint64 code = 0;
    if (!parseDecimal(QByteArrayView(line).sliced(9, 3), &code) || code < 100) {
        fail(QStringLiteral("The answer has a malformed status code"));
        return false;
    }
    if (code == 101) {
        fail(QStringLiteral("The server switched protocols, which was not asked for"));
        return false;
    }
    _http11 = line[7] == '1';
    _statusCode = static_cast<int>(code);
    _reasonPhrase = line.size() > 13 ? line.mid(13) : QByteArray();
    return true;
}

bool Http1ResponseParser::parseHeaderLine(const QByteArray& line) {
    if (line.startsWith(' ') || line.startsWith('\t')) {
        fail(QStringLiteral("The answer has a folded header line"));
        return false;
    }
    const qsizetype colon = line.indexOf(':');
    // A space before the colon is refused: intermediaries read such names differently.
    if (colon <= 0 || !isHttpToken(QByteArrayView(line).first(colon))) {
        fail(QStringLiteral("The answer has a malformed header line"));
        return false;
    }
    if (_headers.size() >= _limits.headerCount) {
        fail(QStringLiteral("The answer has more than ") % QString::number(_limits.headerCount) %
             QStringLiteral(" header lines"));
        return false;
    }
    if (_stage == Stage::headerLines) {
        _headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return true;
}

bool Http1ResponseParser::chooseFraming() {
    const QList<QByteArray> connection = listMembers(_headers, "Connection");
    _closeRequested = connection.contains("close");
    if (_answersHead || _statusCode == 204 || _statusCode == 304) {
        _stage = Stage::done;
        _status = Status::complete;
        if (!_pending.isEmpty()) {
            fail(QStringLiteral("The server sent more than one answer"));
            return false;
        }
        return true;
    }
    const QList<QByteArray> transferCodings = listMembers(_headers, "Transfer-Encoding");
    if (!transferCodings.isEmpty()) {
        if (transferCodings != QList<QByteArray>{"chunked"}) {
            fail(QStringLiteral("The answer uses a transfer coding other than chunked: ") %
                 QString::fromLatin1(transferCodings.join(", ")));
            return false;
        }
        _stage = Stage::chunkSize;
        return true;
    }
    const QList<QByteArray> lengths = listMembers(_headers, "Content-Length");
    if (lengths.isEmpty()) {
        _stage = Stage::bodyUntilClose;
        _closeRequested = true;
        appendBody(_pending);
        _pending.clear();
        return _status != Status::failed;
    }
    qint64 length = 0;
    for (const QByteArray& value : lengths) {
        qint64 parsed = 0;
        if (!parseDecimal(value, &parsed) || (value != lengths.first())) {
            fail(QStringLiteral("The answer has an invalid Content-Length"));
            return false;
        }
        length = parsed;
    }
    if (length > _limits.bodyBytes) {
        fail(QStringLiteral("The answer is larger than ") % QString::number(_limits.bodyBytes) %
             QStringLiteral(" bytes"));
        return false;
    }
    _remaining = length;
    _stage = Stage::fixedBody;
    return true;
}

bool Http1ResponseParser::takeFramedBytes() {
    const qsizetype take = qMin<qint64>(_remaining, _pending.size());
    if (!appendBody(QByteArrayView(_pending).first(take))) {
        return false;
    }
    _pending.remove(0, take);
    _remaining -= take;
    return _remaining == 0;
}

bool Http1ResponseParser::appendBody(QByteArrayView bytes) {
    if (bytes.size() > _limits.bodyBytes - _body.size()) {
        fail(QStringLiteral("The answer is larger than ") % QString::number(_limits.bodyBytes) %
             QStringLiteral(" bytes"));
        return false;
    }
    _body.append(bytes.data(), bytes.size());
    return true;
}

} // namespace norvane
