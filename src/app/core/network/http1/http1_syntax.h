#pragma once

#include <QByteArrayView>

namespace norvane {

// Whether a text is an HTTP token: the form of methods and header names.
bool isHttpToken(QByteArrayView text);

} // namespace norvane
