#include "client/shell/window/CDialApp.h"

// Built before main, as the application object: connection manager first,
// then the configuration store (which finds or creates config.xml).
static CDialApp theApp;

int main(int argc, char** argv)
{
    return theApp.InitInstance(argc, argv);
}
