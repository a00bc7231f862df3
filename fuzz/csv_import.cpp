// The CSV reader of the product import: bytes of a file decoded as UTF-8, then split into records.
// Every record must come back unchanged through the writer, which the export uses, and every value
// through the export's mark for spreadsheets and the import's reading of it.
#include "tools/io/csv.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const QList<csv::Registro> registros = csv::leer(csv::decodificar(bytes));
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
    }
    return 0;
}
