// The CSV reader of the product import: bytes of a file decoded as UTF-8, then split into records,
// whole or a piece at a time, with the same records.
// Every record must come back unchanged through the writer, which the export uses, and every value
// through the export's mark for spreadsheets and the import's reading of it.
#include "io/csv.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <optional>

/// The records of @p bytes read from a file a piece at a time, or nothing when the file is refused.
std::optional<QList<csv::Registro>> porPartes(const QByteArray& bytes)
{
    QBuffer archivo;
    archivo.setData(bytes);
    archivo.open(QIODevice::ReadOnly);
    try {
        return csv::leer(archivo);
    } catch (const csv::ErrorCsv&) {
        return std::nullopt;
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<QList<csv::Registro>> leidosPorPartes = porPartes(bytes);
    try {
        const QList<csv::Registro> registros = csv::leer(csv::decodificar(bytes));
        // A file read a piece at a time gives the same records, its later blank lines left out.
        QList<csv::Registro> sinBlancos;
        for (const csv::Registro& r : registros)
            if (sinBlancos.isEmpty() || !r.valores.isEmpty())
                sinBlancos.append(r);
        if (!leidosPorPartes || leidosPorPartes->size() != sinBlancos.size())
            std::abort();
        for (qsizetype i = 0; i < sinBlancos.size(); ++i)
            if ((*leidosPorPartes)[i].valores != sinBlancos[i].valores
                || (*leidosPorPartes)[i].linea != sinBlancos[i].linea)
                std::abort();
        for (const csv::Registro& r : registros) {
            // A lone empty value is written as an empty line, which reads back as a blank record.
            if (r.valores.isEmpty() || r.valores == QStringList{QString()})
                continue;
            const QList<csv::Registro> otra = csv::leer(csv::linea(r.valores));
            if (otra.size() != 1 || otra.front().valores != r.valores)
                std::abort();
            for (const QString& v : r.valores)
                if (csv::sinResguardo(csv::resguardar(v)) != v)
                    std::abort();
        }
    } catch (const csv::ErrorCsv&) {
        if (leidosPorPartes)
            std::abort();
    }
    return 0;
}
