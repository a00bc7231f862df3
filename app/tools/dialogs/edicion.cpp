/*
 * Shares the load, insert and update steps of the record dialogs, turning database results into a
 * warning or a Guardado. The id that abrir leaves in cargado is what a later actualizar needs, and
 * a null one is refused there.
 */
#include "tools/dialogs/edicion.h"

#include "data/conexion.h"
#include "platform/prompts.h"

#include <QDialog>

using namespace Qt::StringLiterals;

namespace edicion {

bool abrir(QDialog* dialog, Database& db, const Clase& clase, const QVariant& id, QVariant& cargado,
           const std::function<void(const Rows&)>& mostrar)
{
    // A null id skips the query and takes the same path as a record with no rows.
    const Rows rows = id.isNull() ? Rows() : db.get_data_by_id(clase.tabla, id);
    if (rows.isEmpty()) {
        prompts::warning(dialog, u"¡Atención!"_s,
                         u"El %1 ya no existe: puede que se haya eliminado."_s.arg(clase.nombre));
        dialog->close();
        cargado = QVariant();
        return false;
    }
    mostrar(rows);
    // Set only after mostrar has returned, so cargado never names a record whose display threw.
    cargado = id;
    return true;
}

Guardado insertar(Database& db, const Clase& clase, const QVariantMap& registro)
{
    // add_new returns an error flag: true means the insert failed.
    if (db.add_new(clase.tabla, registro))
        return Guardado::rechazado(u"No se pudo guardar el %1 en la base de datos."_s.arg(clase.nombre));
    return Guardado::hecho();
}

Guardado actualizar(const Clase& clase, const QVariant& id, const std::function<bool()>& escribir)
{
    if (id.isNull())
        return Guardado::rechazado(u"No hay ningún %1 cargado para modificar."_s.arg(clase.nombre));
    if (escribir())
        return Guardado::rechazado(
            u"No se pudo guardar el %1: puede que se haya eliminado, o la base de datos no respondió."_s.arg(
                clase.nombre));
    return Guardado::hecho();
}

} // namespace edicion
