// What a scraped page gives back, read the way the client reads it: the page's HTML
// as a JSON string literal through the clean-up, and any value a page's script can
// answer with through the result reading. Neither may crash; the clean-up's output is
// one trimmed line without runs of white space.
#include "feature/utils/desktop_webview_result.h"
#include "feature/utils/scraper_utils.h"

#include <QJsonDocument>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

void checkCleaned(const QString& cleaned) {
    if (cleaned.contains(u'\n') || cleaned != cleaned.trimmed()) {
        __builtin_trap();
    }
    for (qsizetype i = 1; i < cleaned.size(); ++i) {
        if (cleaned.at(i).isSpace() && cleaned.at(i - 1).isSpace()) {
            __builtin_trap();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = QString::fromUtf8(bytes);
    checkCleaned(norvane::cleanHtml(text));
    checkCleaned(norvane::cleanHtml(norvane::completionJson(text)));

    // A page's answer as the engine hands it over: a string, or any JSON-like value.
    const QVariant asText(text);
    (void)norvane::readJsonReading(asText);
    const QVariant answer = QJsonDocument::fromJson(bytes).toVariant();
    const QString reading = norvane::readJsonReading(answer);
    (void)QJsonDocument::fromJson(reading.toUtf8());
    return 0;
}
