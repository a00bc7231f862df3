#pragma once

#include "data/rows.h"
#include "tools/dialogs/guardado.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class Database;
class QDialog;

/// What the record edit dialogs (products, customers, suppliers) share.
namespace edicion {

/// The kind of record a dialog edits: its table and its name in the messages ("cliente").
struct Clase
{
    QString tabla;
    QString nombre;
};

/// @brief Loads the record @p id of @p clase into @p dialog: its detail row
/// (Database::get_data_by_id) goes to @p mostrar, then @p id is kept in @p cargado.
/// @return false when there is none (deleted meanwhile, or no id): the warning "¡Atención!" /
/// "El <nombre> ya no existe: puede que se haya eliminado." is shown over @p dialog, the dialog is
/// closed and @p cargado becomes null.
bool abrir(QDialog* dialog, Database& db, const Clase& clase, const QVariant& id, QVariant& cargado,
           const std::function<void(const Rows&)>& mostrar);

/// @brief Stores @p registro as a new record of @p clase (Database::add_new).
/// @return done, or refused with "No se pudo guardar el <nombre> en la base de datos.".
[[nodiscard]] Guardado insertar(Database& db, const Clase& clase, const QVariantMap& registro);

/// @brief Stores the edits of the loaded record @p id of @p clase through @p escribir, a Database
/// update that returns its error flag.
/// @return done; refused with "No hay ningún <nombre> cargado para modificar." when @p id is null
/// (nothing is written), or with "No se pudo guardar el <nombre>: puede que se haya eliminado, o la
/// base de datos no respondió." when @p escribir fails.
[[nodiscard]] Guardado actualizar(const Clase& clase, const QVariant& id, const std::function<bool()>& escribir);

} // namespace edicion
