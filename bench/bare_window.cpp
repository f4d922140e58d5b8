// The floor of the start-up benchmark: a bare Qt Widgets main window of the same Qt, shown at once.

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(1032, 660);
    window.show();
    return app.exec();
}
