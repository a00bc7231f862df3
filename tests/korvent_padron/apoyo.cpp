/*
 * Shared fixture and helpers of the registry tests. SetUp points the module's global settings at
 * the test folder, escribirPadron writes records there for Procesar to load, and consultar reads
 * the resulting database over a connection of its own, apart from the object under test.
 */
#include "apoyo.h"

#include "korvent/utils/abridor.h"
#include "korvent/utils/texto.h"
#include "testkit/testca.h"
#include "testkit/workdir.h"

#include <SQLiteCpp/Database.h>

namespace apoyo {

void Padron::SetUp()
{
    using namespace korvent::padron;
    PadronAFIP::InstallDir = testkit::workDir().string();
    CACERT = testkit::testCa().caCertFile.string();
    // A test that forgets to pass its own URL fails on the loopback host instead of reaching the
    // real service.
    URL = "https://127.0.0.1:9/no-configurado.zip";
    URL_API = "https://127.0.0.1:9/";
    DEBUG = true;
    // 4 GiB; the 64-bit operand matters because this shift overflows an int.
    LIMITE_BYTES = std::uint64_t{4} << 30;
    TIMEOUT_DESCARGA = 10;
    PLAZO_DESCARGA = 60;
    TIMEOUT = 30;
}

void Padron::TearDown()
{
    korvent::abridor::set_ejecutor({});
}

void escribirPadron(const std::string& nombre, const std::vector<fakes::Contribuyente>& filas)
{
    std::string texto;
    for (const auto& f : filas)
        texto += *korvent::utf8ALatin1(fakes::lineaPadron(f)) + "\r\n";
    testkit::writeFile(testkit::workDir() / nombre, texto);
}

std::vector<fakes::Contribuyente> generados(int n)
{
    std::vector<fakes::Contribuyente> filas;
    filas.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        filas.push_back(
            {.nro_doc = std::to_string(20000000000LL + i), .denominacion = "CONTRIBUYENTE " + std::to_string(i)});
    return filas;
}

std::string consultar(const std::string& sql)
{
    SQLite::Database db((testkit::workDir() / "padron.db").string());
    return db.execAndGet(sql).getString();
}

} // namespace apoyo
