/*
 * Sets up Qt, then exits with the code Run() returns.
 */
#include "CUpdaterApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brindle"));
    return CUpdaterApp().Run();
}
