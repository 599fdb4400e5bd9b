#pragma once

#include <QString>
#include <QVariant>

namespace norvane {

// Reading what a page's script gave back. The page is outside input: any value may
// come back, and none of it is trusted.

// A completion value converted by the engine, as JSON text ("null" for none).
QString completionJson(const QVariant& value);

// The script that makes the page serialise an expression's value itself, so objects
// keep their key order: a JSON text, or "null" when the page cannot serialise the
// value (a cyclic object, a replaced or throwing JSON.stringify).
QString jsonReadingScript(const QString& expression);

// The JSON text the reading script gave back; anything else the page could give is
// read as a completion value.
QString readJsonReading(const QVariant& value);

} // namespace norvane
