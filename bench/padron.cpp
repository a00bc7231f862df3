// Loading the taxpayer registry: Procesar of 1,000,000 generated rows (reading the fixed-width
// Windows-1252 file, inserting every row and filling the name index in one transaction) against
// the sqlite3 shell importing the same rows as CSV into the same tables and filling the same index.
// Target: at most twice the shell's time.
#include "korvent/padron/padron.h"
#include "korvent/utils/proceso.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Used both as the loop bound in generar and as the row count printed, so the reported figure
// matches the data generated.
constexpr int kFilas = 1000000;

// Held as UTF-8: the CSV takes these bytes as they are, while generar converts them for the
// fixed-width file.
const char* const kNombres[] = {"FERRETERIA", "PEÑA",      "GOMEZ",   "DISTRIBUIDOR", "MARTINEZ",
                                "LOPEZ",      "SERVICIOS", "DEL SUR", "JOSÉ",         "ALMACEN"};

// Pads with spaces or cuts to exactly n bytes. It counts bytes, not letters, so accented text must
// already be Latin-1 or its column would come out one letter short.
std::string ancho(std::string texto, std::size_t n)
{
    texto.resize(n, ' ');
    return texto;
}

/// The same rows as the registry file (Latin-1 bytes, fixed widths) and as CSV for the shell.
void generar(const fs::path& txt, const fs::path& csv)
{
    std::ofstream fijo(txt, std::ios::binary);
    std::ofstream coma(csv, std::ios::binary);
    for (int i = 0; i < kFilas; ++i) {
        // Runs from 20000000000 to 20006999993, so it always fills 11 digits, and the step of 7
        // keeps the numbers distinct, as the primary key needs.
        const std::string nro = std::to_string(20000000000LL + i * 7LL);
        // Row 1234 gives "MARTINEZ DISTRIBUIDOR 234". The longest name, "DISTRIBUIDOR DISTRIBUIDOR
        // 333", has 29 bytes, so the 30-byte column never cuts one and both files carry the same
        // names.
        const std::string nombre =
            std::string(kNombres[i % 10]) + " " + kNombres[(i / 10) % 10] + " " + std::to_string(i % 1000);
        // Latin-1 for the registry file: the two accented names hold one two-byte letter each.
        std::string latin;
        for (std::size_t k = 0; k < nombre.size(); ++k) {
            const auto c = static_cast<unsigned char>(nombre[k]);
            if (c == 0xC3) {
                // Ñ is C3 91 in UTF-8 and D1 in Latin-1, which is 0x40 + 0x91; the ++k consumes
                // the second byte so it is not copied again.
                latin += static_cast<char>(0x40 + static_cast<unsigned char>(nombre[++k]));
            } else {
                latin += nombre[k];
            }
        }
        const char* iva = i % 3 == 0 ? "AC" : "NI";
        fijo << nro << ancho(latin, 30) << "NI" << iva << "NI"
             << "N"
             << "N"
             << "00"
             << "\r\n";
        // Eleven fields in the column order of the padron table below; 80 is tipo_doc, and the
        // last two, cat_iva and email, are left empty.
        coma << nro << ",\"" << nombre << "\",NI," << iva << ",NI,N,N,00,80,,\n";
    }
}

double segundos(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Each side is timed once, on files written beforehand, so generating the rows counts for neither.
int main()
{
    const fs::path carpeta = fs::temp_directory_path() / ("bench-padron-" + std::to_string(::getpid()));
    fs::create_directories(carpeta / "nuestro");
    fs::create_directories(carpeta / "shell");
    const fs::path txt = carpeta / "padron.txt";
    const fs::path csv = carpeta / "padron.csv";
    generar(txt, csv);

    using Reloj = std::chrono::steady_clock;
    korvent::padron::PadronAFIP::InstallDir = (carpeta / "nuestro").string();
    double nuestro = 0;
    {
        korvent::padron::PadronAFIP padron;
        std::ostringstream progreso;
        // Whatever Procesar prints to std::cout is collected in memory. The old buffer must be put
        // back before progreso is destroyed, or std::cout would keep a dangling pointer.
        auto* anterior = std::cout.rdbuf(progreso.rdbuf());
        const auto inicio = Reloj::now();
        const bool ok = padron.Procesar(txt.string());
        nuestro = segundos(Reloj::now() - inicio);
        std::cout.rdbuf(anterior);
        if (!ok) {
            std::cerr << "Procesar falló: " << padron.Traceback;
            return 1;
        }
    }

    // The tables exist before .import, so sqlite3 takes the CSV's first line as data, not as
    // column names. BEGIN and COMMIT enclose both the import and the index fill.
    const std::string guion =
        "CREATE TABLE padron (nro_doc INTEGER, denominacion VARCHAR(30), imp_ganancias VARCHAR(2), imp_iva "
        "VARCHAR(2), monotributo VARCHAR(1), integrante_soc VARCHAR(1), empleador VARCHAR(1), actividad_monotributo "
        "VARCHAR(2), tipo_doc INTEGER, cat_iva INTEGER DEFAULT NULL, email VARCHAR(250), PRIMARY KEY (tipo_doc, "
        "nro_doc));\n"
        "CREATE TABLE domicilio (id INTEGER PRIMARY KEY AUTOINCREMENT, tipo_doc INTEGER, nro_doc INTEGER, direccion "
        "TEXT, FOREIGN KEY (tipo_doc, nro_doc) REFERENCES padron );\n"
        "CREATE VIRTUAL TABLE padron_fts USING fts5(tipo_doc UNINDEXED, nro_doc UNINDEXED, denominacion, tokenize = "
        "'unicode61 remove_diacritics 2');\n"
        "BEGIN;\n.import --csv "
        + csv.string()
        + " padron\n"
          "INSERT INTO padron_fts (tipo_doc, nro_doc, denominacion) SELECT tipo_doc, nro_doc, denominacion FROM "
          "padron;\nCOMMIT;\n";
    // This time also covers starting the sqlite3 process and creating its tables.
    const auto inicio = Reloj::now();
    const auto r = korvent::proceso::ejecutar("/usr/bin/sqlite3", {(carpeta / "shell" / "padron.db").string()}, guion);
    const double shell = segundos(Reloj::now() - inicio);
    if (r.estado != 0) {
        std::cerr << "sqlite3 falló: " << r.errores;
        return 1;
    }

    std::printf("Procesar, %d filas:              %8.2f s\n", kFilas, nuestro);
    std::printf("sqlite3 .import + índice, %d filas: %8.2f s\n", kFilas, shell);
    // The ratio is only reported: missing the target does not change the exit code.
    std::printf("razón: %.2f (objetivo: 2.00 o menos)\n", nuestro / shell);
    fs::remove_all(carpeta);
    return 0;
}
