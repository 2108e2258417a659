// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a
// window, built with the same Qt, compiler and flags as kelbo. It quits on SIGTERM's
// default action, as the driver ends it.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("A bare Qt Widgets window, for comparison."), &window));
    window.resize(578, 350);
    window.show();
    return app.exec();
}
