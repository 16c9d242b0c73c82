#pragma once

#include "RoundedPanel.h"
#include "StatusColour.h"

class QLabel;
class QProgressBar;

namespace karvo {

// The engine's last message on the colour of its kind, with a slim bar of the cells done
// while a driver runs and, during a run, how to stop it from anywhere.
class StatusBox : public RoundedPanel {
    Q_OBJECT
public:
    explicit StatusBox(QWidget* parent = nullptr);

    // Shown as plain text: a copied cell quoted in a message never renders as markup.
    void setStatus(StatusKind kind, const QString& message);
    QString message() const;
    StatusKind kind() const { return kind_; }

    // The bar shows only while running with cells to do; the Esc hint while running.
    void setProgress(bool running, int done, int total);
    QProgressBar* progressBar() const { return progress_; }
    QLabel* stopKeyHint() const { return hint_; }
    // Whether the hint may offer Esc, or must point at the stop button.
    void setStopKeyHeard(bool heard);

private:
    QLabel* label_;
    QProgressBar* progress_;
    QLabel* hint_;
    StatusKind kind_ = StatusKind::idle;
};

} // namespace karvo
