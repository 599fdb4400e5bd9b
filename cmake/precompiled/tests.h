// Headers nearly every test that links the application includes, compiled once for all
// of them. QtTest's own headers stay out: they read the test's folder from a definition
// that differs between tests (QT_TESTCASE_BUILDDIR); the Gui and Widgets headers they
// pull in, the heavy part, are here.
#pragma once

#include "app.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QVariant>
#include <QVector2D>
#include <QWidget>
