#include "notifications/startupchecks.h"

#include "core/formato.h"
#include "data/conexion.h"
#include "data/search.h"
#include "notifications/notificationmanager.h"

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct Chequeo
{
    QString titulo;
    QString singular; ///< ending after "Hay 1"
    QString plural;   ///< ending after "Hay n", n > 1
    QString filtro;
};

QString mensaje(const Chequeo& chequeo, qsizetype n)
{
    return u"Hay "_s + formato::entero(n) + (n == 1 ? chequeo.singular : chequeo.plural);
}

void escribir_linea(const QString& texto)
{
    const QByteArray bytes = texto.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

/// Adds the check's notification when it counted anything, after writing its message to standard
/// output when @p imprimir.
void avisar(NotificationManager& manager, const Chequeo& chequeo, qsizetype n, bool imprimir = false)
{
    if (n < 1)
        return;
    const QString texto = mensaje(chequeo, n);
    if (imprimir)
        escribir_linea(texto);
    manager.add_notification(chequeo.titulo, texto, u"warning"_s, chequeo.filtro);
}

} // namespace

void startup_notification_checks(Database& db, NotificationManager& manager)
{
    // Only the counts matter here: each comes from one COUNT query, whatever the size of the shop.
    const Search::ConteosDeInicio c = Search::get_startup_counts(db);
    avisar(manager, {u"Sin stock"_s, u" producto sin stock"_s, u" productos sin stock"_s, u"sin_stock"_s}, c.sin_stock);
    avisar(manager, {u"Stock escaso"_s, u" producto escaso"_s, u" productos escasos"_s, u"stock_bajo"_s}, c.escasos);
    avisar(manager, {u"Vencidos"_s, u" producto vencido"_s, u" productos vencidos"_s, u"productos_vencidos"_s},
           c.vencidos);
    avisar(manager,
           {u"Por pagar"_s, u" cliente con pagos pendientes"_s, u" clientes con pagos pendientes"_s,
            u"pagos_pendientes"_s},
           c.deudores, true);
    avisar(manager,
           {u"Facturas pendientes"_s, u" factura electrónica pendiente de confirmar en AFIP"_s,
            u" facturas electrónicas pendientes de confirmar en AFIP"_s, u"facturas_pendientes"_s},
           c.facturas_pendientes);
}
