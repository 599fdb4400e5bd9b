// The clean-up of a page's HTML as the web view hands it over, and the reading of
// what a page's script gave back.
#include "feature/utils/desktop_webview_result.h"
#include "feature/utils/scraper_utils.h"

#include <QTest>

using namespace norvane;

class CleanHtmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleansTheJsonLiteralOfAPage_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("cleaned");
        // A one-paragraph page as a JSON literal with escaped angle brackets, an
        // escaped line break and two spaces in its text.
        QTest::newRow("one paragraph")
            << u"\"\\u003Chtml>\\u003Chead>\\u003C/head>\\u003Cbody>\\u003Cp>Two  spaces\\nand "
               u"a break\\u003C/p>\\u003C/body>\\u003C/html>\""_qs
            << u"<html><head></head><body><p>Two spacesand a break</p></body></html>"_qs;
        QTest::newRow("escaped closing bracket and quotes")
            << u"\"\\u003Ca href=\\\"/x\\\"\\u003Ego\\u003C/a\\u003E\""_qs
            << u"<a href=\"/x\">go</a>"_qs;
        QTest::newRow("white space between tags and at the ends")
            << u"\"  <ul>\\n  <li>a</li> \t <li>b  c</li>\\n</ul>  \""_qs
            << u"<ul><li>a</li><li>b c</li></ul>"_qs;
        QTest::newRow("raw line feeds are dropped, other runs become one space")
            << u"<p>a\n\nb</p>\r\n<p>c \t d</p>"_qs << u"<p>ab</p><p>c d</p>"_qs;
        QTest::newRow("escaped backslashes are removed")
            << u"\"C:\\\\path\\\\file\""_qs << u"C:pathfile"_qs;
        QTest::newRow("only one quote is taken from each end")
            << u"\"\"quoted\"\""_qs << u"\"quoted\""_qs;
        QTest::newRow("a lone quote") << u"\""_qs << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("unicode white space runs")
            << u"<p>a\u00a0\u2009b</p>\u3000<p>c</p>"_qs << u"<p>a b</p><p>c</p>"_qs;
    }
    void cleansTheJsonLiteralOfAPage() {
        QFETCH(QString, html);
        QFETCH(QString, cleaned);
        QCOMPARE(cleanHtml(html), cleaned);
    }

    // The engine's own serialisation of a value, for the page's HTML and for scripts
    // whose value is not read as JSON text.
    void completionValuesAreJsonText() {
        QCOMPARE(completionJson(QVariant()), u"null"_qs);
        QCOMPARE(completionJson(u"<p class=\"a\">é\n</p>"_qs),
                 u"\"<p class=\\\"a\\\">é\\n</p>\""_qs);
        QCOMPARE(completionJson(QVariantList{1500, 2.5}), u"[1500,2.5]"_qs);
        // A page that answers with a long HTML string comes back whole.
        const QString longText(200000, u'x');
        QCOMPARE(completionJson(longText).size(), longText.size() + 2);
    }

    void readingsKeepThePagesText() {
        const QString text = u"[{\"content\":\"a\",\"image\":\"\"}]"_qs;
        QCOMPARE(readJsonReading(text), text);
        QCOMPARE(readJsonReading(QVariant()), u"null"_qs);
        // A page that replaced JSON.stringify may answer with any value.
        QCOMPARE(readJsonReading(QVariant(12)), u"12"_qs);
        QCOMPARE(readJsonReading(QVariantMap{{u"other"_qs, 1}}), u"{\"other\":1}"_qs);
    }
};

QTEST_GUILESS_MAIN(CleanHtmlTest)
#include "clean_html_test.moc"
