// Qt Quick Test runner for the screens, with the fake controllers.
#include "test_support.h"

#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        TestSupport::prepareProcess();
        TestSupport::registerTypes();
    }

    void qmlEngineAvailable(QQmlEngine* engine) { TestSupport::prepareEngine(engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(screens, Setup)

#include "quick_test_main.moc"
