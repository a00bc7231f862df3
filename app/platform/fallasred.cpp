#include "platform/fallasred.h"

#include "korvent/utils/http.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace fallasred {

QString causa(const korvent::http::HttpError& error)
{
    // libcurl's codes, grouped by what the shopkeeper can do about them.
    switch (error.curlCode()) {
    case 5: // proxy name
    case 6: // host name
        return u"no se encontró el servidor (revisá la conexión a internet)"_s;
    case 7:
        return u"el servidor no acepta conexiones"_s;
    case 28: // the time limit, also the stall limit
        return u"el servidor no respondió a tiempo"_s;
    case 63: // the answer passed its size limit
        if (const auto* grande = dynamic_cast<const korvent::http::ResponseTooLarge*>(&error))
            return u"su respuesta supera el límite de %1"_s.arg(
                QLocale(QLocale::Spanish, QLocale::Argentina)
                    .formattedDataSize(static_cast<qint64>(grande->limit()), 0));
        return u"su respuesta es demasiado grande"_s;
    case 35: // handshake
    case 51:
    case 53:
    case 54:
    case 58: // client certificate
    case 59:
    case 60: // server certificate not trusted
    case 66:
    case 77: // CA file
    case 80:
    case 82:
    case 83:
    case 90:
    case 91:
        return u"no se pudo establecer una conexión segura con el servidor"_s;
    case 18: // answer cut short
    case 52: // nothing received
    case 55: // send failure
    case 56: // receive failure
        return u"se cortó la conexión con el servidor"_s;
    default:
        return u"falló la comunicación (código "_s + QString::number(error.curlCode()) + u")"_s;
    }
}

QString detalle(const korvent::http::HttpError& error)
{
    return u"falla de comunicación (código %1): %2"_s.arg(error.curlCode()).arg(QString::fromUtf8(error.what()));
}

} // namespace fallasred
