// The QR driver: the QR image of an invoice's verification link, from the sample invoice or from
// thirteen values given on the command line.
//
//   vantrel [--archivo imagen.png] [--size n] [--border n] [--url plantilla] [--prueba] [--mostrar]
//           [--datos ver fecha cuit pto_vta tipo_cmp nro_cmp importe moneda ctz tipo_doc_rec nro_doc_rec
//                    tipo_cod_aut cod_aut]
//   vantrel --register | --unregister | /Automate        (COM automation: Windows only)
//
// "--datos" takes every argument after it, so it goes last. The image format comes from the file's
// extension (jpg is JPEG); without "--archivo" a new PNG file is made in the user's private
// temporary folder.
#include "korvent/vantrel/vantrel.h"
#include "korvent/formatos/formato_json.h"
#include "korvent/utils/abridor.h"
#include "korvent/utils/driver.h"
#include "korvent/utils/errores.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

namespace {

using namespace korvent;
using driver::imprimir;
using driver::Opciones;
using vantrel::Vantrel;

constexpr std::size_t kValores = 13;
using Datos = std::array<Valor, kValores>;

// The sample invoice: GenerarImagen's defaults with another currency and rate.
Datos muestra()
{
    return {1,
            "2020-10-13",
            vantrel::CUIT_EMISOR_PRUEBA,
            10,
            1,
            94,
            12100,
            "DOL",
            65.0,
            80,
            vantrel::CUIT_RECEPTOR_PRUEBA,
            "E",
            70417054367476LL};
}

Datos datosDe(const Opciones& o)
{
    if (!o.tiene("--datos"))
        return muestra();
    const auto& args = o.argumentos();
    const auto primera = std::find(args.begin(), args.end(), "--datos") + 1;
    const auto cuantos = static_cast<std::size_t>(args.end() - primera);
    if (cuantos != kValores)
        throw driver::errorDeUso("--datos lleva " + std::to_string(kValores)
                                 + " valores (ver fecha cuit pto_vta "
                                   "tipo_cmp nro_cmp importe moneda ctz tipo_doc_rec nro_doc_rec tipo_cod_aut "
                                   "cod_aut); se recibieron "
                                 + std::to_string(cuantos));
    Datos datos;
    std::copy(primera, args.end(), datos.begin());
    return datos;
}

// The image format of a file name: the extension of its last component (blackslashes and slashes
// both separate components; dots that begin the name do not start one), in upper case, JPG as JPEG.
std::string formatoDe(const std::string& archivo)
{
    const auto separador = archivo.find_last_of("/\\");
    const std::size_t inicio = separador == std::string::npos ? 0 : separador + 1;
    const auto punto = archivo.rfind('.');
    if (punto == std::string::npos || punto < inicio)
        return {};
    const auto primeroSinPunto = archivo.find_first_not_of('.', inicio);
    if (primeroSinPunto >= punto)
        return {};
    std::string formato = archivo.substr(punto + 1);
    std::transform(formato.begin(), formato.end(), formato.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return formato == "JPG" ? "JPEG" : formato;
}

// A whole number in decimal with an optional sign (blanks around it allowed).
int entero(const Opciones& o, const char* opcion)
{
    const std::string texto = o.valor(opcion);
    const auto desde = texto.find_first_not_of(" \t");
    const auto hasta = texto.find_last_not_of(" \t");
    std::string_view numero =
        desde == std::string::npos ? std::string_view() : std::string_view(texto).substr(desde, hasta - desde + 1);
    if (numero.starts_with('+'))
        numero.remove_prefix(1);
    int valor = 0;
    const auto [fin, error] = std::from_chars(numero.data(), numero.data() + numero.size(), valor);
    if (numero.empty() || error != std::errc() || fin != numero.data() + numero.size())
        throw driver::errorDeUso("valor inválido para " + std::string(opcion) + ": " + reprTexto(texto)
                                 + " (se espera un número entero)");
    return valor;
}

std::string tupla(const Datos& datos)
{
    std::string out = "(";
    for (const Valor& v : datos)
        out += (out.size() > 1 ? ", " : "") + v.repr();
    return out + ")";
}

// Two payloads hold the same: the same keys, numbers equal by value (12100 and 12100.0), the rest exactly.
bool iguales(const Valor& a, const Valor& b)
{
    if (a.is_number() && b.is_number()) {
        if (a.is_int() && b.is_int())
            return a.as_int() == b.as_int();
        return a.to_double() == b.to_double();
    }
    if (a.is_record() && b.is_record()) {
        if (a.size() != b.size())
            return false;
        return std::all_of(a.as_record().begin(), a.as_record().end(), [&b](const auto& entrada) {
            const Valor* otro = b.find(entrada.first);
            return otro != nullptr && iguales(entrada.second, *otro);
        });
    }
    if (a.is_list() && b.is_list()) {
        const auto& x = a.as_list();
        const auto& y = b.as_list();
        return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), iguales);
    }
    return a == b;
}

// The payload of the link must be the sample's.
void verificar(const std::string& url)
{
    const std::string plantilla = vantrel::url_predeterminada();
    const std::string prefijo = plantilla.substr(0, plantilla.find("%s"));
    const Valor esperado = formatos::formato_json::desde_texto(vantrel::desdeBase64(vantrel::TEST_QR_DATA));
    const Valor generado =
        formatos::formato_json::desde_texto(vantrel::desdeBase64(url.substr(std::min(prefijo.size(), url.size()))));
    if (!url.starts_with(prefijo))
        throw Error("AssertionError", "La URL generada no comienza con la dirección de verificación " + prefijo);
    if (!iguales(esperado, generado))
        throw Error("AssertionError", "Diff: " + esperado.repr() + " != " + generado.repr());
    imprimir("QR data ok:", generado.repr());
}

int principal(const Opciones& o)
{
    const driver::ModosCom com{
        .clase = &Vantrel::com, .bibliotecaTipos = true, .servidorLocal = true, .installDir = vantrel::INSTALL_DIR};
    if (driver::ejecutarModoCom(o, com))
        return 0;
    Vantrel qr;
    const Datos datos = datosDe(o);
    if (o.tiene("--archivo")) {
        qr.Archivo = o.valor("--archivo");
        qr.Extension = formatoDe(qr.Archivo);
    } else {
        qr.CrearArchivo();
    }
    if (o.tiene("--size"))
        qr.box_size = entero(o, "--size");
    if (o.tiene("--border"))
        qr.border = entero(o, "--border");
    if (o.tiene("--url"))
        qr.URL = o.valor("--url");
    imprimir("datos:", tupla(datos));
    imprimir("archivo", qr.Archivo);
    imprimir("extension", qr.Extension);
    const std::string url = qr.GenerarImagen(datos[0], datos[1], datos[2], datos[3], datos[4], datos[5], datos[6],
                                             datos[7], datos[8], datos[9], datos[10], datos[11], datos[12]);
    imprimir("url generada:", url);
    if (o.tiene("--prueba"))
        verificar(url);
    if (o.tiene("--mostrar"))
        abridor::abrir(qr.Archivo);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return korvent::driver::ejecutar(argc, argv, principal);
}
