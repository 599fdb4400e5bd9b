// The page check's answer as a page can give it: any text. Reading it either gives a
// snapshot or throws our error, never anything else; a snapshot's texts stay within
// the bound and classify without a crash.
#include "core/error/norvane_error.h"
#include "feature/home/presentation/scraping/x_page_check.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QUrl address(QStringLiteral("https://x.com/i/flow/login"));
    try {
        const norvane::XPageSnapshot page = norvane::readXPageProbe(text, address);
        if (page.text.size() > 4000 || page.title.size() > 4000) {
            __builtin_trap();
        }
        (void)norvane::classifyXPage(page, QUrl(QStringLiteral("http://127.0.0.1:4946")));
    } catch (const norvane::NorvaneError&) {
    }
    return 0;
}
