// The program's start sequence, once per process: the components' set-up (the plain ".env" of the
// program's folder), the error log, the launcher hand-off, then run_app, whose result is the exit
// status.
#include "core/errorlog.h"
#include "platform/utils.h"
#include "startup/launcher.h"
#include "startup/run_app.h"
#include "tools/module.h"

#include <exception>
#include <iostream>

int main(int argc, char* argv[])
{
    try {
        tools_module::inicializar();
    } catch (const std::exception& e) {
        // No window and no log exist yet: standard error is the only place left to say why.
        std::cerr << "Brantel no pudo iniciar: " << e.what() << '\n';
        return 1;
    }
    // A log that cannot be opened where it belongs goes to the user's folder: the start goes on and
    // its boxes show whatever else is wrong with the folder.
    errorlog::configure();
    if (handOffToLauncher(argc, argv, program_folder()))
        return 0;
    return run_app(argc, argv);
}
