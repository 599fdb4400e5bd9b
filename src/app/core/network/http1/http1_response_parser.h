#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <utility>

namespace norvane {

// The size bounds of one answer.
struct Http1ResponseLimits {
    qsizetype headerBytes = 64 * 1024;
    qsizetype headerCount = 100;
    qsizetype bodyBytes = 32 * 1024 * 1024;
};

// Reads one HTTP/1.x answer from a connection's bytes as they arrive. The answer's own
// framing (Content-Length, the chunked coding, or the end of the connection) says where
// it ends, so a connection that ends inside a framed body is an error, never a shorter
// success. Interim 1xx answers are skipped. Every part has a size bound.
class Http1ResponseParser {
public:
    using Limits = Http1ResponseLimits;
    enum class Status { needMore, complete, failed };

    explicit Http1ResponseParser(bool answersHead = false, Limits limits = {});

    // Takes the next bytes of the connection. Bytes after a complete answer make it fail:
    // we send one request at a time, so they can only be a fault of the server.
    Status feed(QByteArrayView bytes);
    // The connection ended: an answer framed by the connection's end is complete, any
    // other unfinished answer fails.
    Status finish();

    Status status() const { return _status; }
    // Why the answer failed, in words for a log line.
    const QString& error() const { return _error; }
    // Whether any byte of an answer arrived (a reused connection that the server had
    // closed fails with none).
    bool receivedAnything() const { return _receivedAnything; }
    // Whether the connection may carry another request after this complete answer.
    bool connectionReusable() const;

    int statusCode() const { return _statusCode; }
    const QByteArray& reasonPhrase() const { return _reasonPhrase; }
    // Header lines as received, names as the server spelled them.
    const QList<std::pair<QByteArray, QByteArray>>& headers() const { return _headers; }
    // The first value of a header, by its name in any case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    const QByteArray& body() const { return _body; }

private:
    enum class Stage {
        statusLine,
        headerLines,
        fixedBody,
        chunkSize,
        chunkData,
        chunkEnd,
        trailerLines,
        bodyUntilClose,
        done,
    };

    Status fail(QString reason);
    Status run();
    // The next line without its line end, or nothing when it has not fully arrived.
    bool takeLine(QByteArray* line, qsizetype bound);
    bool parseStatusLine(const QByteArray& line);
    bool parseHeaderLine(const QByteArray& line);
    bool chooseFraming();
    // Moves pending bytes of a framed part into the body; true once the part is whole.
    bool takeFramedBytes();
    bool appendBody(QByteArrayView bytes);

    bool _answersHead;
    Limits _limits;
    Status _status = Status::needMore;
    Stage _stage = Stage::statusLine;
    QString _error;
    QByteArray _pending;
    qsizetype _headerBytes = 0;
    bool _receivedAnything = false;
    bool _http11 = false;
    bool _closeRequested = false;

    int _statusCode = 0;
    QByteArray _reasonPhrase;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    QByteArray _body;
    qint64 _remaining = 0;
};

} // namespace norvane
