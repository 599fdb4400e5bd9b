#include "platform/window_theme.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

// windows.h comes first: the other system headers build on it.
#include <windows.h>

#include <dwmapi.h>

#ifndef DWMWA_USE_IMMERSIVE_DARK_MODE
#define DWMWA_USE_IMMERSIVE_DARK_MODE 20
#endif

namespace norvane::platform {

namespace {

// Applies the user's app theme to the title bar; leaves it alone when the theme value
// cannot be read.
void applyTheme(HWND window) {
    DWORD lightTheme = 1;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS) {
        return;
    }
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, sizeof(dark));
}

bool isThemeChange(const MSG* message) {
    if (message->message == WM_DWMCOLORIZATIONCOLORCHANGED) {
        return true;
    }
    // Switching between light and dark mode announces itself as this setting.
    return message->message == WM_SETTINGCHANGE && message->lParam != 0 &&
           lstrcmpiW(reinterpret_cast<LPCWSTR>(message->lParam), L"ImmersiveColorSet") == 0;
}

class ThemeChangeFilter : public QAbstractNativeEventFilter {
public:
    explicit ThemeChangeFilter(QWindow* window)
        : _window(window) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (!_window || eventType != "windows_generic_MSG") {
            return false;
        }
        const auto* msg = static_cast<const MSG*>(message);
        const auto handle = reinterpret_cast<HWND>(_window->winId());
        if (msg->hwnd == handle && isThemeChange(msg)) {
            applyTheme(handle);
        }
        return false;
    }

private:
    QPointer<QWindow> _window;
};

} // namespace

void WindowTheme::follow(QWindow* window) {
    applyTheme(reinterpret_cast<HWND>(window->winId()));
    // Lives as long as the application: the main window does too.
    QCoreApplication::instance()->installNativeEventFilter(new ThemeChangeFilter(window));
}

} // namespace norvane::platform
