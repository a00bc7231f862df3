/*
 * Writes recorded drawing operations out as readable lines and searches the record that dibujar()
 * fills. The lines and the search results follow the order of drawing. Reading does not empty the
 * record, so terminar() and the queries can be called repeatedly and in any order.
 */
#include "korvent/pdf/grabadora.h"

#include <algorithm>
#include <cstdio>

namespace korvent::pdf {

namespace {

std::string numero(double valor)
{
    char texto[32];
    // %g keeps six significant digits and drops trailing zeros: 12.50 gives "12.5", 95.0 gives
    // "95" and 1234567 gives "1.23457e+06".
    std::snprintf(texto, sizeof texto, "%g", valor);
    return texto;
}

std::string punto(double x, double y)
{
    return "(" + numero(x) + ", " + numero(y) + ")";
}

std::string tamano(double w, double h)
{
    return numero(w) + "x" + numero(h);
}

// An Imagen also fills texto, with its file path, so searches by text need this test to avoid
// matching a path.
bool conTexto(const Operacion& op)
{
    return op.tipo == TipoOperacion::Celda || op.tipo == TipoOperacion::Texto;
}

} // namespace

std::string describir(const Operacion& op)
{
    std::string linea = "p" + std::to_string(op.pagina) + " ";
    switch (op.tipo) {
    case TipoOperacion::Pagina:
        // A page returns at once, so its line never gets the rotation suffix.
        return linea + "pagina " + tamano(op.w, op.h);
    case TipoOperacion::Celda:
        // The sum starts from a std::string and runs left to right, so the char alineacion is
        // appended as a letter.
        linea += "celda " + punto(op.x, op.y) + " " + tamano(op.w, op.h) + " " + op.fuente.nombrePdf() + " "
                 + numero(op.fuente.tamano) + " " + op.alineacion + (op.borde.empty() ? "" : " borde=" + op.borde)
                 + (op.relleno ? " relleno" : "") + " '" + op.texto + "'";
        break;
    case TipoOperacion::Texto:
        linea += "texto " + punto(op.x, op.y) + " " + op.fuente.nombrePdf() + " " + numero(op.fuente.tamano) + " '"
                 + op.texto + "'";
        break;
    case TipoOperacion::Linea:
        linea += "linea " + punto(op.x, op.y) + " " + punto(op.x2, op.y2) + " grosor=" + numero(op.grosor);
        break;
    case TipoOperacion::Rectangulo:
        linea += "rectangulo " + punto(op.x, op.y) + " " + tamano(op.w, op.h) + (op.relleno ? " relleno" : "");
        break;
    case TipoOperacion::Imagen:
        linea += "imagen " + punto(op.x, op.y) + " " + tamano(op.w, op.h) + " " + op.texto;
        break;
    }
    if (op.rotacion.angulo != 0)
        linea += " rotada " + numero(op.rotacion.angulo) + " en " + punto(op.rotacion.x, op.rotacion.y);
    return linea;
}

std::string Grabadora::terminar()
{
    std::string texto;
    for (const Operacion& op : mOperaciones)
        texto += describir(op) + "\n";
    return texto;
}

std::vector<Operacion> Grabadora::de(TipoOperacion tipo) const
{
    std::vector<Operacion> elegidas;
    std::copy_if(mOperaciones.begin(), mOperaciones.end(), std::back_inserter(elegidas),
                 [tipo](const Operacion& op) { return op.tipo == tipo; });
    return elegidas;
}

int Grabadora::paginas() const
{
    return static_cast<int>(std::count_if(mOperaciones.begin(), mOperaciones.end(),
                                          [](const Operacion& op) { return op.tipo == TipoOperacion::Pagina; }));
}

const Operacion* Grabadora::buscar(std::string_view texto) const
{
    // The pointer leads into mOperaciones itself: a later dibujar() may reallocate the vector and
    // leave it dangling. todas() and de() return copies, which outlive that.
    const auto it = std::find_if(mOperaciones.begin(), mOperaciones.end(),
                                 [texto](const Operacion& op) { return conTexto(op) && op.texto == texto; });
    return it == mOperaciones.end() ? nullptr : &*it;
}

std::vector<Operacion> Grabadora::todas(std::string_view texto) const
{
    std::vector<Operacion> elegidas;
    std::copy_if(mOperaciones.begin(), mOperaciones.end(), std::back_inserter(elegidas),
                 [texto](const Operacion& op) { return conTexto(op) && op.texto == texto; });
    return elegidas;
}

} // namespace korvent::pdf
