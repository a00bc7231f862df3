#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

/// One in-memory notification of the running program. Only NotificationManager::add_notification
/// makes them; the manager, its callers and the panel's cards share each record (std::shared_ptr),
/// so a flag set through any of them is seen by all.
struct notification
{
    QString title;                 ///< heading, shown in bold on the panel
    QString message;               ///< body text
    QString type;                  ///< "warning" shows warning colours and icon; anything else is information
    std::optional<QString> filter; ///< where a click leads ("sin_stock", "stock_bajo", "productos_vencidos",
                                   ///< "pagos_pendientes", "facturas_pendientes"); none or another text leads nowhere
    QDateTime timestamp;           ///< local time of the add_notification call
    bool read = false;             ///< has been on screen (the panel listed it)
    bool clicked = false;          ///< the user dismissed it; no longer listed
};
