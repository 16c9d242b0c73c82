#pragma once

#include <QString>

class QMainWindow;

namespace karvo {

class AppDelegate;

// The application menu (About, Check for updates, Hide, Quit) and the Window menu
// (Minimize, Close), installed on the window.
void buildMainMenu(QMainWindow& window, AppDelegate& delegate, const QString& applicationName);

} // namespace karvo
