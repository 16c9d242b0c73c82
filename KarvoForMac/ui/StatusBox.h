#pragma once

#include "RoundedPanel.h"
#include "StatusColour.h"

class QLabel;
class QProgressBar;

namespace karvo {

// The engine's last message on its status colour, with a slim bar of the cells done
// while a driver runs.
class StatusBox : public RoundedPanel {
    Q_OBJECT
public:
    explicit StatusBox(QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    StatusTone tone() const { return tone_; }

    // Shown only while running with cells to do.
    void setProgress(bool running, int done, int total);
    QProgressBar* progressBar() const { return progress_; }

private:
    QLabel* label_;
    QProgressBar* progress_;
    StatusTone tone_ = StatusTone::neutral;
};

} // namespace karvo
