#pragma once

#include <QString>
#include <QVariant>

namespace norvane {

// Reading what a page's script gave back. The page is outside input: any value may
// come back, and none of it is trusted.

// A completion value converted by the engine, as JSON text ("null" for none).
QString completionJson(const QVariant& value);

// The script that makes the page serialise an expression's value itself, so objects
// keep their key order: a JSON text, or a failure record when the page threw.
QString jsonReadingScript(const QString& expression);

// The JSON text the reading script gave back. Throws NorvaneError when the page
// reported a failure; anything else it could give is read as a completion value.
QString readJsonReading(const QVariant& value);

} // namespace norvane
