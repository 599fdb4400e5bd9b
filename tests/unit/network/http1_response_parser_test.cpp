// Where an HTTP/1 answer ends: its framing decides, an early end of the connection is a
// failure, and every part is bounded.
#include "core/network/http1/http1_response_parser.h"

#include <QTest>

using namespace norvane;
using Status = Http1ResponseParser::Status;

// The rows of a data table keep their values by meta type, and this declares Status as one. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Http1ResponseParser::Status)

class Http1ResponseParserTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each answer is fed in one piece and then byte by byte; both must agree. `closes`
    // ends the connection after the bytes.
    void answers_data() {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");

        // The start shared by the chunked rows; each adds its own chunks.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        // 5 + 6 bytes make "hello world". The extension after the size and the trailer's header
        // are read past and do not end up in the body. The connection stays open, so the end is
        // found from the framing alone.
        QTest::newRow("chunked complete")
            << chunked + "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nX-Trailer: t\r\n\r\n"
            << false << Status::complete << QByteArray("hello world") << QString();
        QTest::newRow("chunked cut inside a chunk")
            << chunked + "5\r\nhello\r\n6\r\n wo" << true << Status::failed << QByteArray()
            << QStringLiteral("The connection closed before the whole answer arrived");
        // Whole chunks are not enough: without the chunk of size 0 the answer counts as cut off.
        QTest::newRow("chunked cut before the last chunk")
            << chunked + "5\r\nhello\r\n"
            << true << Status::failed << QByteArray()
            << QStringLiteral("The connection closed before the whole answer arrived");
        // The chunk of size 0 is not the end either; the empty line that closes the trailer is
        // still missing.
        QTest::newRow("chunked cut before the trailer's end")
            << chunked + "5\r\nhello\r\n0\r\n"
            << true << Status::failed << QByteArray()
            << QStringLiteral("The connection closed before the whole answer arrived");
        QTest::newRow("length complete")
            << QByteArray("HTTP/1.1 201 Created\r\nContent-Length: 3\r\n\r\nabc") << false
            << Status::complete << QByteArray("abc") << QString();
        QTest::newRow("length cut")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc") << true
            << Status::failed << QByteArray()
            << QStringLiteral("The connection closed before the whole answer arrived");
        // With neither a length nor chunks, the close is the regular end of the body and no
        // failure. The row also has lines that end in a bare line feed.
        QTest::newRow("until close")
            << QByteArray("HTTP/1.0 200 OK\nContent-Type: text/plain\n\nall of it") << true
            << Status::complete << QByteArray("all of it") << QString();
        // A close before the first byte has its own message, apart from the one for an answer that
        // had begun.
        QTest::newRow("nothing at all")
            << QByteArray() << true << Status::failed << QByteArray()
            << QStringLiteral("The connection closed without an answer");
        QTest::newRow("headers cut")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Le") << true << Status::failed << QByteArray()
            << QStringLiteral("The connection closed before the whole answer arrived");
        // The 100 is passed over and the parser goes on to the answer after it, whose length then
        // applies.
        QTest::newRow("interim answers skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: "
                          "2\r\n\r\nok")
            << false << Status::complete << QByteArray("ok") << QString();
        // A 204 has no body, so it is complete at the empty line. A 200 with the same headers
        // would go on until the close.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false
                                    << Status::complete << QByteArray() << QString();
        // Bytes after a complete answer turn it into a failure. Fed byte by byte, the parser is
        // complete after the "a" and fails only with what follows.
        QTest::newRow("two answers")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\naHTTP/1.1 200 OK\r\n")
            << false << Status::failed << QByteArray()
            << QStringLiteral("The server sent more than one answer");
        // After the two bytes "ab" a line end is due, and the "c" is not one.
        QTest::newRow("chunk longer than its size")
            << chunked + "2\r\nabc\r\n0\r\n\r\n"
            << false << Status::failed << QByteArray()
            << QStringLiteral("The answer has a chunk longer than its size");
        QTest::newRow("malformed chunk size")
            << chunked + "zz\r\n"
            << false << Status::failed << QByteArray()
            << QStringLiteral("The answer has a malformed chunk size");
        // The size line is enough to refuse the answer; no byte of the chunk has to arrive.
        QTest::newRow("huge chunk size") << chunked + "fffffffffffffff\r\n"
                                         << false << Status::failed << QByteArray()
                                         << QStringLiteral("The answer is larger than 1024 bytes");
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n")
            << false << Status::failed << QByteArray()
            << QStringLiteral("The answer has an invalid Content-Length");
        QTest::newRow("negative length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n") << false
            << Status::failed << QByteArray()
            << QStringLiteral("The answer has an invalid Content-Length");
        QTest::newRow("unknown transfer coding")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n") << false
            << Status::failed << QByteArray()
            << QStringLiteral("The answer uses a transfer coding other than chunked: gzip, "
                              "chunked");
        QTest::newRow("space before the colon")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length : 3\r\n\r\nabc") << false
            << Status::failed << QByteArray()
            << QStringLiteral("The answer has a malformed header line");
        QTest::newRow("folded header")
            << QByteArray("HTTP/1.1 200 OK\r\nX-A: a\r\n b\r\n\r\n") << false << Status::failed
            << QByteArray() << QStringLiteral("The answer has a folded header line");
        QTest::newRow("not http") << QByteArray("SSH-2.0-OpenSSH_9.2\r\n") << false
                                  << Status::failed << QByteArray()
                                  << QStringLiteral(
                                         "The answer does not start with an HTTP/1 status line");
        // One byte over the limit of 1024, refused on the announced length before a body arrives.
        QTest::newRow("body over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n") << false
            << Status::failed << QByteArray()
            << QStringLiteral("The answer is larger than 1024 bytes");
        // Nothing announces the size here, so the limit has to be applied to the bytes as they
        // come in. The close afterwards must not turn the failure into a complete answer.
        QTest::newRow("body until close over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\n\r\n") + QByteArray(1025, 'x') << true
            << Status::failed << QByteArray()
            << QStringLiteral("The answer is larger than 1024 bytes");
        // Each of the two lines is below 1024 bytes, but together they are above it, so the limit
        // has to cover the whole header. The empty error text means that answers() does not
        // compare the message.
        QTest::newRow("header over the bound")
            << QByteArray("HTTP/1.1 200 OK\r\nX-Big: ") + QByteArray(600, 'x') + "\r\n" +
                   "X-Big: " + QByteArray(600, 'x') + "\r\n\r\n"
            << false << Status::failed << QByteArray() << QString();
    }

    void answers() {
        QFETCH(QByteArray, wire);
        QFETCH(bool, closes);
        QFETCH(Status, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // The first and last limits are the 1024 that the rows' messages and sizes are built on.
        const Http1ResponseLimits limits{1024, 10, 1024};

        Http1ResponseParser whole(false, limits);
        whole.feed(wire);
        Http1ResponseParser piecewise(false, limits);
        // Single bytes put a break at each possible place, such as between a carriage return and
        // its line feed. The loop does not stop at a failure, so a failed parser has to accept
        // more bytes and stay failed.
        for (const char byte : wire) {
            piecewise.feed(QByteArrayView(&byte, 1));
        }
        for (Http1ResponseParser* parser : {&whole, &piecewise}) {
            if (closes) {
                parser->finish();
            }
            QCOMPARE(parser->status(), status);
            // The body is compared for complete answers only; what a failed parser holds in it is
            // left open.
            if (status == Status::complete) {
                QCOMPARE(parser->body(), body);
            } else if (!error.isEmpty()) {
                QCOMPARE(parser->error(), error);
            }
        }
    }

    void headersAndReuse() {
        Http1ResponseParser parser;
        parser.feed("HTTP/1.1 404 Not Found Here\r\ncontent-type: application/json\r\n"
                    "Content-Length: 2\r\n\r\n{}");
        QCOMPARE(parser.status(), Status::complete);
        QCOMPARE(parser.statusCode(), 404);
        QCOMPARE(parser.reasonPhrase(), QByteArray("Not Found Here"));
        // The name is found whatever its case: the answer has "content-type".
        QCOMPARE(parser.header("Content-Type"), QByteArray("application/json"));
        // An HTTP/1.1 connection stays open by default, and the body's end is known from its
        // length, so the connection can carry another request.
        QVERIFY(parser.connectionReusable());

        Http1ResponseParser closing;
        // "Connection" is a list, and "close" counts wherever it stands in it, even after
        // "keep-alive".
        closing.feed(
            "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 0\r\n\r\n");
        QCOMPARE(closing.status(), Status::complete);
        QVERIFY(!closing.connectionReusable());

        // With `true` the parser expects no body: the answer is complete at the empty line,
        // although its length says 500, as in an answer to a HEAD request.
        Http1ResponseParser head(true);
        head.feed("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n");
        QCOMPARE(head.status(), Status::complete);
        QVERIFY(head.body().isEmpty());
    }
};

QTEST_GUILESS_MAIN(Http1ResponseParserTest)
#include "http1_response_parser_test.moc"
