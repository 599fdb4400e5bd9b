// The content of a stored result file: the text as one JSON string literal.
#include "feature/app/services/file_content_encoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace norvane;

class FileContentEncodingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodesAsAJsonString_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("JSON array") << u"[]"_qs << QByteArray("\"[]\"");
        QTest::newRow("named escapes") << u"\b\t\n\f\r"_qs << QByteArray("\"\\b\\t\\n\\f\\r\"");
        QTest::newRow("other controls in lower-case hex")
            << QString::fromUtf16(u"\u0000\u0001\u001b\u001f ", 5)
            << QByteArray("\"\\u0000\\u0001\\u001b\\u001f \"");
        QTest::newRow("quotes and backslashes")
            << u"say \"hi\" \\o/"_qs << QByteArray("\"say \\\"hi\\\" \\\\o/\"");
        QTest::newRow("slash and DEL kept") << u"a/b\u007f"_qs << QByteArray("\"a/b\x7f\"");
        QTest::newRow("non-ASCII kept as UTF-8")
            << u"h\u00e9 \u2713 \U0001F600"_qs
            << QByteArray("\"h\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80\"");
    }

    void encodesAsAJsonString() {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const QByteArray encoded = encodeFileContent(text);
        QCOMPARE(encoded, expected);
        // And a JSON reader gets the text back.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + encoded + "]");
        QVERIFY(wrapped.isArray());
        QCOMPARE(wrapped.array().at(0).toString(), text);
    }
};

QTEST_GUILESS_MAIN(FileContentEncodingTest)
#include "file_content_encoding_test.moc"
