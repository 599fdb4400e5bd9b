#include "feature/widgets/clipboard_writer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QTimer>

namespace norvane {

bool ClipboardWriter::isOnScreen(const QQuickItem* item) {
    return item && item->window() && item->isVisible();
}

void ClipboardWriter::write(const QString& text, QQuickItem* context, const QJSValue& onCopied) {
    QGuiApplication::clipboard()->setText(text);
    // The write completes on the next turn of the event loop; the control may be gone
    // by then.
    QTimer::singleShot(0, this, [text, context = QPointer<QQuickItem>(context), onCopied]() {
        if (QGuiApplication::clipboard()->text() != text) {
            return;
        }
        if (!isOnScreen(context) || !onCopied.isCallable()) {
            return;
        }
        QJSValue(onCopied).call();
    });
}

} // namespace norvane
