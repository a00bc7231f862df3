#include "data/basedatos.h"

#include "data/schema.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace basedatos {

namespace {

/// Whether @p error is damage of the file that PRAGMA quick_check on a new connection confirms.
bool danada(const std::exception& error)
{
    if (dynamic_cast<const ArchivoDanado*>(&error) == nullptr)
        return false;
    try {
        return Database::comprobar_integridad().has_value();
    } catch (const DatabaseError&) {
        return false; // the check could not read it either: not damage found
    }
}

/// What a shopkeeper reads when the database cannot be opened: the file, the reason and what to do.
[[noreturn]] void ilegible(const QString& que, const std::exception& error)
{
    const QString archivo = QDir::toNativeSeparators(QFileInfo(Database::ruta_archivo()).absoluteFilePath());
    const QString respaldos = QDir::toNativeSeparators(QDir::current().absoluteFilePath(u"data/backup"_s));
    QString texto = u"No se pudo abrir %1 del negocio:\n%2\n(%3)\n\n"
                    u"Qué hacer: cerrá cualquier otra copia de Brantel que esté abierta y volvé a iniciar el "
                    u"programa."_s.arg(que, archivo, QString::fromUtf8(error.what()));
    // Only damage that a whole check of the file confirms is cured by a backup; a full disk, a
    // write-protected one or a read error are not.
    if (danada(error))
        texto += u" Si el error sigue, el archivo está dañado: con Brantel cerrado, reemplazalo por la copia más "
                 u"reciente de la carpeta %1 (los respaldos se llaman db_backup_AAAA-MM-DD_HHMMSS.db), renombrada "
                 u"data.db."_s.arg(respaldos);
    throw DatabaseError(texto.toStdString());
}

/// Reads the columns every window reads of the settings row; with @p exigirFila the row must exist.
void leerAjustes(Database& db, bool exigirFila)
{
    try {
        const Rows ajustes = db.consultar(schema::kLecturaAjustes + u" ORDER BY id LIMIT 1"_s);
        if (exigirFila && ajustes.isEmpty())
            throw DatabaseError("la tabla configuracion no tiene ninguna fila");
    } catch (const DatabaseError& e) {
        ilegible(u"la fila de ajustes (tabla configuracion) de la base de datos"_s, e);
    }
}

} // namespace

void preparar(Database& db, QWidget* ventana)
{
    try {
        // A file that is no database (or that cannot be read at all) is told apart before anything
        // tries to change it.
        db.consultar(u"SELECT COUNT(*) FROM sqlite_master"_s);
    } catch (const std::exception& e) {
        ilegible(u"la base de datos"_s, e);
    }
    db.update(ventana);
    // An existing shop's settings table is read before the schema check, which would otherwise meet
    // its missing columns first; the row itself may come from the schema check.
    if (!db.consultar(u"SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'configuracion'"_s).isEmpty())
        leerAjustes(db, false);
    try {
        db.verificar();
    } catch (const DatabaseError& e) {
        ilegible(u"la base de datos"_s, e);
    }
    leerAjustes(db, true);
}

} // namespace basedatos
