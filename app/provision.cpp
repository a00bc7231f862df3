// brantel-provision: the install step of the per-user protected files (key files and the protected
// environment) that the program only reads. Existing files are never replaced.
#include "startup/provision.h"

#include <iostream>

int main()
{
    try {
        for (const QString& path : provision::provisionar())
            std::cout << "Creado: " << path.toStdString() << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "brantel-provision: " << e.what() << '\n';
        return 1;
    }
}
