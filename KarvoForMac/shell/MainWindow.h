#pragma once

#include <QMainWindow>

namespace karvo {

// The one main window: its frame is kept under "Main Window" between launches, and
// closing it ends the application.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline const QString frameAutosaveName = QStringLiteral("Main Window");

    explicit MainWindow(QWidget* parent = nullptr);

    // Sizes the window so its content is width x height, centred on its screen, then
    // takes the frame saved in an earlier run if there is one.
    void placeWithContentSize(int width, int height);
    void saveFrame() const;

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace karvo
