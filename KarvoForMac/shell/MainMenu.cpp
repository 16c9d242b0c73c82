#include "MainMenu.h"

#include "AppDelegate.h"

#include <QApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace karvo {

namespace {

// Every item keeps its place and its Thai title: on macOS Qt would move an item with a role
// (About, Quit, Preferences, or one it guesses from the text) into its own application menu
// and give it its English title there.
QAction* addItem(QMenu* menu, const QString& title, const QString& shortcut) {
    QAction* action = menu->addAction(title);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    action->setMenuRole(QAction::NoRole);
    return action;
}

// Lists the open windows below the window menu's own items, as the desktop's window list.
void listOpenWindows(QMenu* menu, QAction* separator) {
    const QList<QAction*> actions = menu->actions();
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i)
        menu->removeAction(actions[i]), actions[i]->deleteLater();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowTitle().isEmpty() || qobject_cast<QMenu*>(window))
            continue;
        QAction* item = menu->addAction(window->windowTitle());
        item->setCheckable(true);
        item->setChecked(window->isActiveWindow());
        QObject::connect(item, &QAction::triggered, window, [window] {
            window->showNormal();
            window->raise();
            window->activateWindow();
        });
    }
    separator->setVisible(actions.indexOf(separator) + 1 < menu->actions().size());
}

} // namespace

void buildMainMenu(QMainWindow& window, AppDelegate& delegate, const QString& applicationName) {
    QMenuBar* bar = window.menuBar();

    QMenu* app = bar->addMenu(applicationName);
    QAction* about = addItem(app, QStringLiteral("เกี่ยวกับ ") + applicationName, {});
    QObject::connect(about, &QAction::triggered, &delegate, &AppDelegate::showAbout);
    QAction* updates = addItem(app, QStringLiteral("ตรวจหาอัปเดต…"), {});
    QObject::connect(updates, &QAction::triggered, &delegate, &AppDelegate::checkForUpdates);
    app->addSeparator();
    QAction* hide = addItem(app, QStringLiteral("ซ่อน ") + applicationName, QStringLiteral("Ctrl+H"));
    // Hiding the only window would leave nothing to bring it back from where there is no
    // Dock; it goes to the task bar instead.
    QObject::connect(hide, &QAction::triggered, &window, &QWidget::showMinimized);
    QAction* quit = addItem(app, QStringLiteral("ออกจาก ") + applicationName, QStringLiteral("Ctrl+Q"));
    QObject::connect(quit, &QAction::triggered, qApp, [] {
        // Closing first lets the window keep its frame; quitting then ends any run.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });

    QMenu* windows = bar->addMenu(QStringLiteral("หน้าต่าง"));
    QAction* minimize = addItem(windows, QStringLiteral("ย่อ"), QStringLiteral("Ctrl+M"));
    QObject::connect(minimize, &QAction::triggered, &window, [] {
        if (QWidget* active = QApplication::activeWindow())
            active->showMinimized();
    });
    QAction* close = addItem(windows, QStringLiteral("ปิด"), QStringLiteral("Ctrl+W"));
    QObject::connect(close, &QAction::triggered, &window, [&window] {
        QWidget* active = QApplication::activeWindow();
        (active ? active : &window)->close();
    });
    QAction* separator = windows->addSeparator();
    separator->setVisible(false);
    QObject::connect(windows, &QMenu::aboutToShow, windows,
                     [windows, separator] { listOpenWindows(windows, separator); });
}

} // namespace karvo
