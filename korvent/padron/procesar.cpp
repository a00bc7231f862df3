// Load of the registry file into the database.
#include "korvent/padron/padron.h"

#include "korvent/utils/archivos.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/caracteres.h"
#include "korvent/utils/errores.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <unicode/ucnv.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

namespace korvent::padron {

namespace {

// The column order matters: the INSERT in cargar names no columns, so its eleven placeholders are
// filled by position and FORMATO has to list its fields in this same order. The key joins tipo_doc
// and nro_doc. Because cargar gives each row the same tipo_doc, a number that appears twice in the
// file makes the insert throw and the whole load roll back.
constexpr const char* kCrearPadron =
    "CREATE TABLE padron (nro_doc INTEGER, denominacion VARCHAR(30), imp_ganancias VARCHAR(2), imp_iva VARCHAR(2), "
    "monotributo VARCHAR(1), integrante_soc VARCHAR(1), empleador VARCHAR(1), actividad_monotributo VARCHAR(2), "
    "tipo_doc INTEGER, cat_iva INTEGER DEFAULT NULL, email VARCHAR(250), PRIMARY KEY (tipo_doc, nro_doc));";
constexpr const char* kCrearDomicilio =
    "CREATE TABLE domicilio (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo_doc INTEGER, nro_doc INTEGER, direccion TEXT, "
    "FOREIGN KEY (tipo_doc, nro_doc) REFERENCES padron );";
// The name index: whole words, case and accents folded, the two numbers carried along.
constexpr const char* kCrearIndice =
    "CREATE VIRTUAL TABLE padron_fts USING fts5(tipo_doc UNINDEXED, nro_doc UNINDEXED, denominacion, "
    "tokenize = 'unicode61 remove_diacritics 2');";
// Runs once the rows are in padron. The index keeps its own copy of the names and no trigger links
// the two tables, so a later change to padron would not reach it.
constexpr const char* kLlenarIndice =
    "INSERT INTO padron_fts (tipo_doc, nro_doc, denominacion) SELECT tipo_doc, nro_doc, denominacion FROM padron;";
// The tables go in dependency order: domicilio refers to padron and is dropped before it. IF
// EXISTS lets the same text run on a new, empty database.
constexpr const char* kBorrar =
    "DROP TABLE IF EXISTS padron_fts; DROP TABLE IF EXISTS domicilio; DROP TABLE IF EXISTS padron;";

/// Windows-1252 to UTF-8, byte by byte, by ICU's table of the code page (built once).
class Cp1252
{
public:
    Cp1252()
    {
        UErrorCode estado = U_ZERO_ERROR;
        std::unique_ptr<UConverter, void (*)(UConverter*)> cnv(ucnv_open("windows-1252", &estado), ucnv_close);
        if (U_FAILURE(estado))
            throw LookupError(std::string("windows-1252: ") + u_errorName(estado));
        for (int b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            std::array<UChar, 4> unidad{};
            // The status starts afresh for each byte, because ICU calls do nothing when they are
            // handed a status that already holds a failure; one unmapped byte would otherwise
            // spoil the rest of the table.
            UErrorCode e = U_ZERO_ERROR;
            const int32_t n = ucnv_toUChars(cnv.get(), unidad.data(), unidad.size(), &byte, 1, &e);
            // A byte that does not give exactly one UTF-16 unit becomes U+FFFD, so an odd byte in
            // a name does not stop the load. Byte 0xD1, for example, gives U+00D1 (Ñ), which takes
            // two bytes in UTF-8.
            const char32_t codigo = U_SUCCESS(e) && n == 1 ? unidad[0] : U'\uFFFD';
            mTabla[static_cast<std::size_t>(b)] = aUtf8(std::u32string_view(&codigo, 1));
        }
    }

    void decodificar(std::string_view bytes, std::string& utf8) const
    {
        for (const char c : bytes) {
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x80)
                utf8 += c;
            else
                utf8 += mTabla[b];
        }
    }

private:
    std::array<std::string, 256> mTabla;
};

/// The lines of a Windows-1252 file as UTF-8, read in large blocks; a line ends at LF, CR LF or CR,
/// and the last line needs no end.
class Lineas
{
public:
    explicit Lineas(std::istream& in) : mIn(in) {}

    bool siguiente(std::string& linea)
    {
        for (;;) {
            const auto fin = mTexto.find_first_of("\r\n", mInicio);
            // A CR that is the last character held cannot be judged yet, since its LF may open the
            // next block. It counts as a line end only with more text after it or at the end of
            // the stream. So "ab\r" followed by a block "\ncd" gives "ab" and "cd", with no empty
            // line between them.
            if (fin != std::string::npos && (mTexto[fin] == '\n' || fin + 1 < mTexto.size() || mAgotado)) {
                linea.assign(mTexto, mInicio, fin - mInicio);
                mInicio = fin + (mTexto[fin] == '\r' && fin + 1 < mTexto.size() && mTexto[fin + 1] == '\n' ? 2 : 1);
                return true;
            }
            if (mAgotado) {
                if (mInicio >= mTexto.size())
                    return false;
                linea.assign(mTexto, mInicio);
                mInicio = mTexto.size();
                return true;
            }
            leerBloque();
        }
    }

private:
    void leerBloque()
    {
        // Lines already handed out are dropped and the unfinished tail moves to the front, so a
        // line cut by the end of a block is joined with its rest.
        mTexto.erase(0, mInicio);
        mInicio = 0;
        mIn.read(mBloque.data(), static_cast<std::streamsize>(mBloque.size()));
        const auto leidos = static_cast<std::size_t>(mIn.gcount());
        if (mIn.bad())
            throw OSError(errno, "no se pudo leer el padrón");
        // Only a read of zero bytes marks the end. The last, shorter block still counts as data
        // and one more read follows it.
        mAgotado = leidos == 0;
        mCodigo.decodificar(std::string_view(mBloque.data(), leidos), mTexto);
    }

    std::istream& mIn;
    Cp1252 mCodigo;
    std::string mBloque = std::string(std::size_t{1} << 20, '\0');
    std::string mTexto;
    std::size_t mInicio = 0;
    bool mAgotado = false;
};

// Strips NUL characters from both ends and keeps those inside. A line made up of NULs alone
// becomes empty. The result is a view into the caller's string and must not outlive it.
std::string_view sinNulos(std::string_view linea)
{
    const auto inicio = linea.find_first_not_of('\0');
    if (inicio == std::string_view::npos)
        return {};
    return linea.substr(inicio, linea.find_last_not_of('\0') - inicio + 1);
}

void ligar(SQLite::Statement& st, int indice, const Valor& v)
{
    if (v.is_int())
        st.bind(indice, static_cast<int64_t>(v.as_int()));
    else if (v.is_text())
        st.bind(indice, v.as_text());
    else if (v.is_real())
        st.bind(indice, v.to_double());
    else
        st.bind(indice);
}

// One prepared statement serves the whole file. The bindings survive reset(), which does no harm
// because the loop binds the field of each FORMATO entry again for the next line.
void cargar(SQLite::Database& con, std::istream& in)
{
    SQLite::Statement insertar(con, "INSERT INTO padron VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Lineas lineas(in);
    std::string linea;
    for (std::uint64_t numero = 0; lineas.siguiente(linea); ++numero) {
        if (numero % 10000 == 0)
            std::cout << numero << std::endl;
        const Registro campos = utils::leer(sinNulos(linea), FORMATO);
        int indice = 1;
        for (const auto& campo : FORMATO) {
            // These two columns do not come from the line: tipo_doc is fixed at 80 and cat_iva is
            // bound as NULL.
            if (campo.nombre == "tipo_doc")
                insertar.bind(indice, 80);
            else if (campo.nombre == "cat_iva")
                insertar.bind(indice);
            else
                ligar(insertar, indice, campos.at(campo.nombre));
            ++indice;
        }
        insertar.exec();
        insertar.reset();
    }
}

} // namespace

// With borrar false the CREATE statements fail if the tables already exist, so that choice only
// suits a database without them. With true, the old tables are replaced within the same
// transaction.
bool PadronAFIP::Procesar(const std::string& filename, bool borrar)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        std::ifstream in(archivos::rutaUtf8(filename), std::ios::binary);
        if (!in)
            throw archivos::errorDeArchivo(errno, filename);
        try {
            // Its own connection; everything in one transaction, so a failure, or the end of the
            // process, leaves the registry that was there (the rollback journal restores it).
            SQLite::Database con(db_path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // IMMEDIATE takes the write lock at the start, so a database busy with another writer
            // fails here and not in the middle of the load.
            SQLite::Transaction transaccion(con, SQLite::TransactionBehavior::IMMEDIATE);
            if (borrar)
                con.exec(kBorrar);
            con.exec(kCrearPadron);
            con.exec(kCrearDomicilio);
            con.exec(kCrearIndice);
            cargar(con, in);
            con.exec(kLlenarIndice);
            transaccion.commit();
        } catch (const SQLite::Exception& e) {
            throw errorSql(e);
        }
    });
}

} // namespace korvent::padron
