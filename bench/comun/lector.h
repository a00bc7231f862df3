#pragma once

// The reference side of the data-store benchmarks: plain statements run straight through the
// SQLite library on a read-only connection kept open to the program's database, every value read.

#include "data/conexion.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <optional>
#include <string>

namespace tienda {

class Lector
{
public:
    Lector() : mCon(Database::ruta_archivo().toStdString(), SQLite::OPEN_READONLY) {}

    /// Runs @p sql, its placeholder bound to @p valor when one is given, and reads every column of
    /// every row as text; the number of rows.
    int leer(const std::string& sql, const std::optional<QString>& valor = std::nullopt)
    {
        SQLite::Statement st(mCon, sql);
        if (valor)
            st.bind(1, valor->toStdString());
        int filas = 0;
        while (st.executeStep()) {
            for (int c = 0; c < st.getColumnCount(); ++c)
                static_cast<void>(st.getColumn(c).getText());
            ++filas;
        }
        return filas;
    }

private:
    SQLite::Database mCon;
};

} // namespace tienda
