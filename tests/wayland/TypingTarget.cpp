// A Wayland window with two text fields, for the virtual keyboard's tests:
//   WaylandTypingTarget FIRST SECOND
// starts with those texts and prints one line for each thing the keys do:
//   "focus N"        field N (0 or 1) took the keyboard focus (the first one does at start)
//   "text N VALUE"   field N now holds VALUE
#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

void report(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList texts = app.arguments().mid(1);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Karvo typing target"));
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* fields[2];
    for (int i = 0; i < 2; ++i) {
        fields[i] = new QLineEdit(texts.value(i), &window);
        layout->addWidget(fields[i]);
        QObject::connect(fields[i], &QLineEdit::textChanged,
                         [i](const QString& text) { report(QStringLiteral("text %1 %2").arg(i).arg(text)); });
    }
    QObject::connect(&app, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        for (int i = 0; i < 2; ++i) {
            if (now == fields[i])
                report(QStringLiteral("focus %1").arg(i));
        }
    });
    window.show();
    fields[0]->setFocus();
    return app.exec();
}
