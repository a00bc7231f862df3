/*
 * Turns database and system failures into conditions with Spanish text for the shopkeeper, and
 * passes them to a single observer. The texts and the errno mapping are pure functions of their
 * argument; the only shared state is the observer, which a mutex guards for both installing and
 * notifying.
 */
#include "data/averias.h"

#include <QMutex>
#include <QMutexLocker>

#include <cerrno>

using namespace Qt::StringLiterals;

namespace averias {

namespace {

struct Estado
{
    QMutex mutex;
    Observador observador;
};

Estado& estado()
{
    // Built on the first call, which C++ makes thread-safe, so it is ready whichever thread or
    // static initializer arrives first.
    static Estado e;
    return e;
}

} // namespace

QString mensaje(Tipo tipo)
{
    switch (tipo) {
    case Tipo::DiscoLleno:
        return u"No hay espacio en el disco: no se pudo guardar. Liberá espacio (borrá archivos que ya no uses o "
               u"vaciá la papelera) y volvé a intentarlo."_s;
    case Tipo::SoloLectura:
        return u"La base de datos es de solo lectura: no se pueden guardar cambios. Revisá que el archivo "
               u"data/db/data.db, su carpeta y el disco no estén protegidos contra escritura, y volvé a abrir "
               u"Brantel."_s;
    case Tipo::NoSeAbre:
        return u"No se pudo abrir el archivo de la base de datos (data/db/data.db). Revisá que la carpeta del "
               u"programa exista y que no sea de solo lectura, y volvé a abrir Brantel."_s;
    case Tipo::EnUso:
        return u"La base de datos está en uso por otra copia de Brantel o por otro programa. Cerrá la otra copia y "
               u"volvé a intentarlo."_s;
    case Tipo::ErrorDeDisco:
        return u"El disco no pudo leer o escribir la base de datos (error de entrada/salida). Revisá el disco o el "
               u"pendrive donde está la carpeta del programa y volvé a intentarlo."_s;
    case Tipo::Danada:
        return u"La base de datos no se pudo leer bien: puede estar dañada. Brantel la revisa y, si lo está, te "
               u"ofrece restaurar un respaldo."_s;
    }
    // Reached only by a value outside the enumerators, which gives a null QString.
    return {};
}

QString mientrasSeRestaura()
{
    return u"Se está restaurando un respaldo de la base de datos: no se pudo guardar. Esperá a que termine la "
           u"restauración y volvé a intentarlo."_s;
}

std::optional<Tipo> delSistema(int errnum)
{
    switch (errnum) {
    case ENOSPC:
    case EDQUOT:
        return Tipo::DiscoLleno;
    case EROFS:
    case EACCES:
    case EPERM:
        return Tipo::SoloLectura;
    case EIO:
        return Tipo::ErrorDeDisco;
    default:
        // For example, ENOENT ends here, so a caller must handle the empty result.
        return std::nullopt;
    }
}

void observar(Observador observador)
{
    Estado& e = estado();
    const QMutexLocker lock(&e.mutex);
    // The previous observer is destroyed with the mutex held, so destructors of its captures must
    // not call back into observar or avisar.
    e.observador = std::move(observador);
}

void avisar(const Averia& averia)
{
    // The observer is copied under the lock and called after its release: QMutex is not recursive,
    // so an observer calling avisar or observar would otherwise deadlock. A replaced observer may
    // therefore still finish a call already begun.
    Observador observador;
    {
        Estado& e = estado();
        const QMutexLocker lock(&e.mutex);
        observador = e.observador;
    }
    if (observador)
        observador(averia);
}

} // namespace averias
