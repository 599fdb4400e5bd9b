#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace norvane::test {

// Before the application object of a program that runs web views: the engine kept off
// the internet and the GPU, a home folder of its own (the browser profile lives there)
// and the application's names.
void prepareWebEngineProcess(const QTemporaryDir& home);

// Runs a Qt Test object made once the application object exists.
int runWebEngineTest(int argc, char** argv,
                     const std::function<std::unique_ptr<QObject>()>& makeTest);

} // namespace norvane::test

#define NORVANE_WEB_ENGINE_TEST_MAIN(TestClass)                                                    \
    int main(int argc, char** argv) {                                                              \
        return norvane::test::runWebEngineTest(argc, argv,                                         \
                                               [] { return std::make_unique<TestClass>(); });      \
    }
