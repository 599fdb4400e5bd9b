// The page script's helpers, run in a hidden web view on small local pages.
#include "core/error/norvane_error.h"
#include "feature/home/presentation/scraping/page_script.h"
#include "feature/utils/desktop_webview.h"
#include "page_script_fixtures.h"

#include "core/async/task.h"
#include "web_engine_test_main.h"
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

using namespace norvane;

namespace {

const QUrl fixtureBase(u"http://fixture.test/"_qs);

} // namespace

class PageScriptTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DesktopWebview> _view;

    std::optional<QString> json(const QString& expression) {
        return QCoro::waitFor(_view->evaluateJson(expression));
    }

private Q_SLOTS:
    void init() {
        _view = createDesktopWebview(false);
        QSignalSpy loaded(_view->page(), &QWebEnginePage::loadFinished);
        _view->page()->setHtml(fixtures::postsPage(), fixtureBase);
        QVERIFY(loaded.wait(30000));
        QVERIFY(loaded.last().at(0).toBool());
        QVERIFY(QCoro::waitFor(_view->evaluate(pageScriptBody())));
    }
    void cleanup() { _view.reset(); }

    void countersReadAsNumbers() {
        // K and M scale the leading number, to a whole count; anything else is read
        // whole.
        QCOMPARE(json(u"['1.5K', '2M', '12', '4.1M', '8.2m', '950k'].map(getVal)"_qs),
                 std::optional<QString>(u"[1500,2000000,12,4100000,8200000,950000]"_qs));
    }

    void postRecordsHoldTheirFieldsInOrder() {
        const QString first = fixtures::firstPostRecord();
        const QString second = fixtures::secondPostRecord();
        // Without a root the first timeline cell is read.
        QCOMPARE(
            json(u"[getFirstPostData(), "
                 u"extractPostData(document.querySelectorAll('[data-testid=cellInnerDiv]')[1]), "
                 u"extractPostData(null)]"_qs),
            std::optional<QString>(QString(u"[" % first % u"," % second % u",null]")));
        QCOMPARE(json(u"getStats(document.querySelector('article'))"_qs),
                 std::optional<QString>(fixtures::firstPostStats()));
    }

    void aPageWithoutTimelineCellsGivesNoPost() {
        QCoro::waitFor(_view->evaluate(u"document.body.innerHTML = '<p>nothing</p>'"_qs));
        QCOMPARE(json(u"[getTweetPostElement(), getFirstPostData()]"_qs),
                 std::optional<QString>(u"[null,null]"_qs));
    }

    // Until a collector stores its records the result reads as the text null; so does a
    // value the page cannot serialise, as a cyclic object or a replaced JSON.stringify.
    void readingTheResult() {
        QCOMPARE(json(u"window.scrapedPosts // set by a collector"_qs),
                 std::optional<QString>(u"null"_qs));
        QCOMPARE(json(u"undefined"_qs), std::optional<QString>(u"null"_qs));
        QCoro::waitFor(_view->evaluate(u"storeResult([])"_qs));
        QCOMPARE(json(u"window.scrapedPosts"_qs), std::optional<QString>(u"[]"_qs));
        QCOMPARE(json(u"(function () { var a = {}; a.self = a; return a; })()"_qs),
                 std::optional<QString>(u"null"_qs));
        QCoro::waitFor(
            _view->evaluate(u"JSON.stringify = function () { throw new Error('no'); }"_qs));
        QCOMPARE(json(u"window.scrapedPosts"_qs), std::optional<QString>(u"null"_qs));
    }

    // The statement the post variant ends with opens replies behind "Show" buttons;
    // other buttons stay untouched.
    void showHiddenCommentsClicksOnlyShowButtons() {
        QCoro::waitFor(_view->evaluate(fixtures::showButtonsScript()));
        QCoro::waitFor(_view->evaluate(pageScript(PageScriptVariant::post)));
        QCOMPARE(json(u"window.clicks"_qs), std::optional<QString>(u"[\"a\",\"c\"]"_qs));
        QCOMPARE(json(u"window.scrapedPosts"_qs), std::optional<QString>(u"null"_qs));
    }
};

NORVANE_WEB_ENGINE_TEST_MAIN(PageScriptTest)

#include "page_script_test.moc"
