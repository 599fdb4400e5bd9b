#include "platform/command_line.h"

#include <QStringDecoder>

namespace norvane::platform {

QStringList entryPointArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString argument = utf8(QByteArrayView(argv[i]));
        arguments.append(utf8.hasError() ? QString() : argument);
    }
    return arguments;
}

} // namespace norvane::platform
