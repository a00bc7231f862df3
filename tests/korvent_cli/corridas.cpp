/*
 * Runs the command line programs under test and hands back their status, output and errors.
 * Entorno, EntornoPadron and Abridor change this process's environment when built and undo it when
 * destroyed, so they have to outlive the runs that depend on them. The remaining functions cut the
 * captured text, or a fixture, into pieces that a test can compare.
 */
#include "corridas.h"

#include "korvent/utils/proceso.h"
#include "korvent_wsaa/apoyo.h"
#include "testkit/workdir.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace corridas {

namespace {

// The destructor clears these names. The last one is not set by the constructor, so a value that a
// test sets itself ends with the object too.
const char* const kVariables[] = {"KORVENT_WSAA_URL", "KORVENT_WSFEV1_WSDL", "KORVENT_WSFEV1_WSDL_PROD"};
const char* const kVariablesPadron[] = {"KORVENT_PADRON_URL", "KORVENT_PADRON_URL_API", "KORVENT_PADRON_DIR"};

} // namespace

// Without credenciales the certificate and key files are not written, but the addresses and the CA
// file are still put in place.
Entorno::Entorno(bool credenciales)
{
    ::setenv("KORVENT_WSAA_URL", afip.wsaaUrl().c_str(), 1);
    ::setenv("KORVENT_WSFEV1_WSDL", afip.wsfeWsdl().c_str(), 1);
    testkit::writeFile(testkit::workDir() / "conf" / "afip_ca_info.crt", testkit::readFile(afip.caFile()));
    if (credenciales) {
        testkit::writeFile(testkit::workDir() / "tomsel.crt", apoyo::credenciales().certificado);
        testkit::writeFile(testkit::workDir() / "tomsel.key", apoyo::credenciales().claveRsa);
    }
}

Entorno::~Entorno()
{
    // The variables are removed, not put back to an earlier value, so two of these objects should
    // not overlap.
    for (const char* variable : kVariables)
        ::unsetenv(variable);
}

EntornoPadron::EntornoPadron()
{
    ::setenv("KORVENT_PADRON_URL", padron.archivoUrl().c_str(), 1);
    ::setenv("KORVENT_PADRON_URL_API", padron.apiUrl().c_str(), 1);
    ::setenv("KORVENT_PADRON_DIR", testkit::workDir().c_str(), 1);
}

EntornoPadron::~EntornoPadron()
{
    // A variable added to the constructor has to be added to this list too, or it would leak into
    // later tests.
    for (const char* variable : kVariablesPadron)
        ::unsetenv(variable);
}

Corrida correr(const std::string& programa, const std::vector<std::string>& argumentos, const std::string& entrada)
{
    // The program is named by its path under the program folder, so PATH plays no part in finding
    // it.
    const auto r = korvent::proceso::ejecutar((testkit::programDir() / programa).string(), argumentos, entrada);
    return Corrida{r.estado, r.salida, r.errores};
}

Corrida correrMidiendo(const std::string& programa, const std::vector<std::string>& argumentos)
{
    // The figure goes to a file of its own, which keeps it out of the errors captured from the
    // program.
    const std::filesystem::path medida = testkit::testRoot() / "memoria_maxima.txt";
    std::vector<std::string> orden{"-f", "%M", "-o", medida.string(), (testkit::programDir() / programa).string()};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    const auto r = korvent::proceso::ejecutar("/usr/bin/time", orden);
    Corrida corrida{r.estado, r.salida, r.errores};
    // GNU time writes a line about a child that ended with a status other than 0, then the figure.
    const std::vector<std::string> l = lineas(testkit::readFile(medida));
    // The figure is the last line, in kilobytes: 2048 becomes 2097152 bytes. With an empty file
    // the field keeps its initial value.
    if (!l.empty())
        corrida.memoriaMaxima = std::stoull(l.back()) * 1024; // kilobytes
    std::filesystem::remove(medida);
    return corrida;
}

Abridor::Abridor()
{
    const std::filesystem::path carpeta = testkit::testRoot() / "abridor";
    mRegistro = (carpeta / "llamadas.txt").string();
    for (const char* programa : {"xdg-open", "lp"}) {
        const auto script = carpeta / programa;
        testkit::writeFile(script, std::string("#!/bin/sh\necho ") + programa + " \"$@\" >> '" + mRegistro + "'\n");
        // Without the execute permission the PATH search would pass over the script.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    mPathAnterior = path != nullptr ? path : "";
    ::setenv("PATH", (carpeta.string() + ":" + mPathAnterior).c_str(), 1);
}

Abridor::~Abridor()
{
    ::setenv("PATH", mPathAnterior.c_str(), 1);
}

std::vector<std::string> Abridor::llamadas() const
{
    // The log does not exist until the first call, and that counts as no calls.
    return std::filesystem::exists(mRegistro) ? lineas(testkit::readFile(mRegistro)) : std::vector<std::string>{};
}

std::string fixture(const std::string& nombre)
{
    return testkit::readFile(testkit::sourceDir() / "tests" / "korvent_cli" / nombre);
}

std::vector<std::string> lineas(const std::string& texto)
{
    std::vector<std::string> out;
    std::istringstream in(texto);
    // A final newline adds no empty element, but blank lines inside are kept: "a\n\nb\n" gives a,
    // an empty text and b.
    for (std::string linea; std::getline(in, linea);)
        out.push_back(linea);
    return out;
}

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

// Takes the text between the first desde and the first hasta after it: "x[ab]y" with "[" and "]"
// gives ab. A missing mark gives an empty text, just as adjoining marks do.
std::string entre(const std::string& texto, const std::string& desde, const std::string& hasta)
{
    const auto inicio = texto.find(desde);
    if (inicio == std::string::npos)
        return {};
    const auto fin = texto.find(hasta, inicio + desde.size());
    return fin == std::string::npos ? std::string() : texto.substr(inicio + desde.size(), fin - inicio - desde.size());
}

std::vector<std::string> todos(const std::string& texto, const std::string& elemento)
{
    std::vector<std::string> out;
    // Only an opening tag without attributes matches.
    const std::string abre = "<" + elemento + ">";
    const std::string cierra = "</" + elemento + ">";
    for (auto pos = texto.find(abre); pos != std::string::npos; pos = texto.find(abre, pos + 1)) {
        const auto fin = texto.find(cierra, pos);
        out.push_back(texto.substr(pos + abre.size(), fin - pos - abre.size()));
    }
    return out;
}

std::string hoy(const char* formato)
{
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // The formatted date has to fit in 31 characters plus the terminator.
    char buf[32];
    std::strftime(buf, sizeof buf, formato, &local);
    return buf;
}

} // namespace corridas
