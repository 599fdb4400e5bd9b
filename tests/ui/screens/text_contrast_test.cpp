// Every text the screens show can be read: each scene of scenes/ rendered with sample data,
// and each visible text's colour measured against what is drawn behind it (the colour
// most of its box shows on screen, its glyphs aside) reaches 4.5:1 (WCAG 2.1 AA). Also the
// contrast formula against known values and the palette's own text pairs.
#include "test_support.h"
#include "theme/contrast.h"
#include "theme/palette.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace norvane;

namespace {

struct Finding {
    QString text;
    QRgb colour;
    QRgb background;
    double ratio;
};

double effectiveOpacity(const QQuickItem* item) {
    double opacity = 1.0;
    for (; item != nullptr; item = item->parentItem()) {
        opacity *= item->opacity();
    }
    return opacity;
}

// The part of `item` that is on screen: inside every clipping ancestor and the window.
QRect visibleRect(const QQuickItem* item, const QSize& window) {
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (const QQuickItem* above = item->parentItem(); above != nullptr;
         above = above->parentItem()) {
        if (above->clip()) {
            rect &= above->mapRectToScene(QRectF(0, 0, above->width(), above->height()));
        }
    }
    return rect.toAlignedRect() & QRect(QPoint(0, 0), window);
}

// The colour most pixels of `rect` show, leaving out those close to the text's own colour.
QRgb backgroundOf(const QImage& image, const QRect& rect, QRgb text) {
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y) | 0xFF000000;
            if (contrastRatio(pixel, text) > 1.1) {
                ++counts[pixel];
            }
        }
    }
    QRgb best = text;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return best;
}

void collectTexts(QQuickItem* item, QList<QQuickItem*>& texts) {
    if (!item->isVisible()) {
        return;
    }
    if (item->inherits("QQuickText")) {
        texts.append(item);
    }
    for (QQuickItem* child : item->childItems()) {
        collectTexts(child, texts);
    }
}

QStringList sceneNames() {
    QStringList names;
    const QStringList files = QDir(QStringLiteral(SCREENS_SCENES_DIR))
                                  .entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        if (file.front().isLower()) {
            names.append(file.chopped(4));
        }
    }
    return names;
}

} // namespace

class TextContrastTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        TestSupport::prepareProcess();
        TestSupport::registerTypes();
    }

    void formula() {
        QCOMPARE(contrastRatio(0xFFFFFFFF, 0xFF000000), 21.0);
        QCOMPARE(contrastRatio(0xFF777777, 0xFF777777), 1.0);
        // Published reference values: #767676 on white is the lightest grey reaching AA.
        QCOMPARE(qRound(contrastRatio(0xFF767676, 0xFFFFFFFF) * 100), 454);
        QCOMPARE(qRound(contrastRatio(0xFFFFFFFF, 0xFF777777) * 100), 448);
        QCOMPARE(contrastRatio(0xFF0000FF, 0xFFFFFFFF), contrastRatio(0xFFFFFFFF, 0xFF0000FF));
    }

    void palettePairs_data() {
        QTest::addColumn<QRgb>("text");
        QTest::addColumn<QRgb>("background");
        using namespace palette;
        constexpr QRgb white = 0xFFFFFFFF;
        constexpr QRgb black = 0xFF000000;
        const auto pair = [](const char* name, QRgb text, QRgb background) {
            QTest::newRow(name) << text << background;
        };
        for (const auto& [name, surface] :
             {std::pair{"black", black}, std::pair{"panel dark", panelDark},
              std::pair{"card grey", cardGrey}, std::pair{"tile grey", tileGrey}}) {
            pair(qPrintable(QStringLiteral("white on ") + QLatin1String(name)), white, surface);
            pair(qPrintable(QStringLiteral("muted grey on ") + QLatin1String(name)), mutedGrey,
                 surface);
            pair(qPrintable(QStringLiteral("accent yellow on ") + QLatin1String(name)),
                 accentYellow, surface);
            pair(qPrintable(QStringLiteral("positive green on ") + QLatin1String(name)),
                 positiveGreen, surface);
        }
        pair("negative orange on black", negativeOrange, black);
        pair("negative orange on panel dark (\"Off\")", negativeOrange, panelDark);
        pair("negative orange on card grey (reasons)", negativeOrange, cardGrey);
        pair("panel dark on positive green (\"On\")", panelDark, positiveGreen);
        pair("panel dark on negative orange (\"Off\")", panelDark, negativeOrange);
        pair("panel dark on accent yellow", panelDark, accentYellow);
        pair("black on accent yellow", black, accentYellow);
        pair("black on positive green (badges)", black, positiveGreen);
        pair("black on negative orange (badges)", black, negativeOrange);
        pair("black on muted grey (badge)", black, mutedGrey);
        pair("black on the sheet", black, sheetSurface);
        pair("grey on the sheet (timestamps)", mutedGreyOnLight, sheetSurface);
        pair("white on the delete button", white, deleteRed);
    }

    void palettePairs() {
        QFETCH(QRgb, text);
        QFETCH(QRgb, background);
        const double ratio = contrastRatio(text, background);
        QVERIFY2(ratio >= minimumTextContrast, qPrintable(QString::number(ratio, 'f', 2)));
    }

    void everyTextOfEveryScreen_data() {
        QTest::addColumn<QString>("scene");
        for (const QString& scene : sceneNames()) {
            QTest::newRow(qPrintable(scene)) << scene;
        }
    }

    void everyTextOfEveryScreen() {
        QFETCH(QString, scene);
        QQuickView view;
        TestSupport::prepareEngine(view.engine());
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        view.setColor(Qt::black);
        view.setSource(QUrl::fromLocalFile(QStringLiteral(SCREENS_SCENES_DIR) + u'/' + scene +
                                           QStringLiteral(".qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(scene));
        view.show();
        QVERIFY(QTest::qWaitFor([&view] { return view.rootObject()->property("ready").toBool(); },
                                15000));
        // Transitions and fades at their end.
        QTest::qWait(700);
        QImage image = view.grabWindow();
        QVERIFY(!image.isNull());
        image.setDevicePixelRatio(1);
        const qreal scale = static_cast<qreal>(image.width()) / view.width();

        // With a popup open (the error-log sheet) only what it shows is on top; the
        // screen under its dimming is not read.
        QQuickItem* shown = view.contentItem();
        for (QQuickItem* child : view.contentItem()->childItems()) {
            if (child->inherits("QQuickOverlay") && child->isVisible() &&
                !child->childItems().isEmpty()) {
                shown = child;
            }
        }
        // Under an open modal question only its own texts are to be read.
        const QList<QQuickItem*> scrims =
            shown->findChildren<QQuickItem*>(QStringLiteral("modalScrim"));
        for (QQuickItem* scrim : scrims) {
            if (scrim->isVisible()) {
                shown = scrim;
            }
        }
        QList<QQuickItem*> texts;
        collectTexts(shown, texts);
        QList<Finding> unreadable;
        int measured = 0;
        for (QQuickItem* item : std::as_const(texts)) {
            const QString text = item->property("text").toString().trimmed();
            // A fading or disabled text is not held to the rule.
            if (text.isEmpty() || effectiveOpacity(item) < 0.99) {
                continue;
            }
            const QRect logical = visibleRect(item, view.size());
            if (logical.width() < 2 || logical.height() < 2) {
                continue;
            }
            const QRect rect(
                QPoint(qFloor(logical.left() * scale), qFloor(logical.top() * scale)),
                QPoint(qFloor(logical.right() * scale), qFloor(logical.bottom() * scale)));
            const QRgb colour = item->property("color").value<QColor>().rgb();
            const QRgb background = backgroundOf(image, rect & image.rect(), colour);
            const double ratio = contrastRatio(colour, background);
            ++measured;
            if (ratio < minimumTextContrast) {
                unreadable.append({text.left(40), colour, background, ratio});
            }
        }
        QVERIFY2(measured > 0, qPrintable(scene));
        QStringList report;
        for (const Finding& finding : std::as_const(unreadable)) {
            report.append(QStringLiteral("\"%1\" %2 on %3: %4")
                              .arg(finding.text, QColor(finding.colour).name(),
                                   QColor(finding.background).name())
                              .arg(finding.ratio, 0, 'f', 2));
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(scene + u": " + report.join(u"; ")));
    }
};

QTEST_MAIN(TextContrastTest)
#include "text_contrast_test.moc"
