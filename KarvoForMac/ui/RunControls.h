#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace karvo {

// Start and stop side by side, then the clear-all button, which only asks for a
// confirmation; the answer "ล้าง" is announced as clearConfirmed.
class RunControls : public QWidget {
    Q_OBJECT
public:
    explicit RunControls(QWidget* parent = nullptr);

    void setRunning(bool running);
    // The row count of the copied text, for the confirmation's title.
    void setRowCount(qsizetype rows);

    QPushButton* startButton() const { return start_; }
    QPushButton* stopButton() const { return stop_; }
    QPushButton* clearButton() const { return clear_; }
    // The open confirmation, if any.
    QMessageBox* clearConfirmation() const { return confirm_; }

signals:
    void startClicked();
    void stopClicked();
    void clearConfirmed();

private:
    void openClearConfirmation();
    QString confirmationTitle() const;

    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* clear_;
    QPointer<QMessageBox> confirm_;
    qsizetype rows_ = 0;
};

} // namespace karvo
