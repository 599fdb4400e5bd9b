#include "platform/program_restart.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace norvane::platform {

bool restartAs(const QString& program, const QStringList& arguments, QString* error) {
    const QByteArray path = QFile::encodeName(program);
    std::vector<std::string> words{path.toStdString()};
    for (const QString& argument : arguments) {
        words.push_back(argument.toStdString());
    }
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    ::execv(path.constData(), argv.data());
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
    }
    return false;
}

} // namespace norvane::platform
