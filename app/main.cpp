#include "startup/brantelapp.h"

#include <QApplication>

#include <clocale>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Numbers are written and read with "." whatever the desktop's locale says.
    std::setlocale(LC_NUMERIC, "C");
    BrantelApp window;
    window.show();
    return QApplication::exec();
}
