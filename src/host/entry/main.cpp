// Process entry of the game executable: hands the command line to the Win32 entry.
#include "host/app.h"
#include "host/win.h"
#include "platform/win32_main.h"

int main(int argc, char** argv) {
    hostInit(argc, argv);
    int rc = WinMain(hostInstance(), nullptr, const_cast<char*>(hostCommandLine()), 1);
    appShutdown();
    return rc;
}
