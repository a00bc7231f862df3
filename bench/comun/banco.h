#pragma once

// What every benchmark that drives the program's windows on a shop sets up before it measures: the
// windows offscreen, the main window's connectivity test sent to a closed loopback port, a working
// folder laid out as the program's own with the shop created in it, and every box the windows show
// answered at once (Callado) while the object lives.

#include "bench/comun/callado.h"
#include "bench/comun/tienda.h"

#include <QApplication>
#include <QTemporaryDir>

namespace tienda {

/// Copies the built program's forms and images into the folder @p carpeta (the windows read them
/// from beside their working folder's program files). Says why on standard error and returns false
/// when they cannot be copied.
bool copiarFormularios(const QString& carpeta);

class Banco
{
public:
    /// Sets the environment, then makes the application (so the first must come before the second).
    Banco(int& argc, char** argv);
    ~Banco();
    Banco(const Banco&) = delete;
    Banco& operator=(const Banco&) = delete;

    /// Makes the temporary folder the working and per-user folder, provisions it, copies the forms
    /// into it (copiarFormularios), says @p anuncio on standard output and creates the shop of
    /// @p volumen there; from then on every box is answered by Callado. False when the forms cannot
    /// be copied.
    bool preparar(const char* anuncio, const Volumen& volumen = Volumen::grande());

private:
    static bool entorno();

    bool mEntorno = entorno();
    QApplication mApp;
    QTemporaryDir mCarpeta;
    Callado mCallado;
};

} // namespace tienda
