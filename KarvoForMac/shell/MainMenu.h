#pragma once

#include <QString>

class QMainWindow;

namespace karvo {

class AppDelegate;

// Where the application's own items go. macOS: Qt builds the one application menu itself
// (Services, Hide, Hide Others, Show All, Quit) and moves items with a menu role into it; a
// menu of our own there would stand beside it as a second one. Elsewhere: our application menu.
enum class MenuLayout { macOS, ownApplicationMenu };

#ifdef Q_OS_MACOS
inline constexpr MenuLayout nativeMenuLayout = MenuLayout::macOS;
#else
inline constexpr MenuLayout nativeMenuLayout = MenuLayout::ownApplicationMenu;
#endif

// The application menu (About, Check for updates, Hide, Quit) and the Window menu
// (Minimize, Close), installed on the window. On macOS, About, Check for updates and Quit go
// into Qt's application menu by their roles, and Qt's own items read in Thai.
void buildMainMenu(QMainWindow& window, AppDelegate& delegate, const QString& applicationName,
                   MenuLayout layout = nativeMenuLayout);

// What Qt's application menu on macOS shows for its own source texts (context
// "MAC_APPLICATION_MENU"), in Thai; empty for a text it does not know.
QString applicationMenuText(const char* source);

} // namespace karvo
