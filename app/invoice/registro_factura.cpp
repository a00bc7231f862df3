#include "invoice/registro_factura.h"

#include "core/formato.h"
#include "invoice/comprobante.h"
#include "invoice/condicion_iva.h"
#include "invoice/montos.h"
#include "invoice/textos_factura.h"
#include "tools/checks/cuit.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <stdexcept>
#include <utility>
#include <vector>

using korvent::Registro;
using korvent::Valor;
using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void fallar(const QString& motivo)
{
    throw std::runtime_error(motivo.toStdString());
}

/// The product's units as the product dialog offers them (and a few ways of writing them), folded
/// as unidad_de_medida() folds them, with the tax authority's unit codes.
constexpr std::array<std::pair<const char16_t*, int>, 20> kUnidades{{
    {u"unidad", 7}, {u"unidades", 7},   {u"u", 7},        {u"kg", 1},        {u"kilo", 1},
    {u"kilos", 1},  {u"kilogramos", 1}, {u"gramos", 14},  {u"g", 14},        {u"litros", 5},
    {u"litro", 5},  {u"l", 5},          {u"metros", 2},   {u"metro", 2},     {u"m", 2},
    {u"docena", 9}, {u"docenas", 9},    {u"paquete", 96}, {u"paquetes", 96}, {u"caja", 98},
}};

/// The code the tax authority gives a unit it has no code of its own for.
constexpr int kOtrasUnidades = 98;

QString plegada(const QString& texto)
{
    QString out;
    for (const QChar c : texto.trimmed().normalized(QString::NormalizationForm_D)) {
        if (c.category() != QChar::Mark_NonSpacing)
            out += c.toLower();
    }
    return out;
}

/// The rate of the line of @p producto: the one stored with the sale line; letter C carries none.
double tasaDeLinea(const VentaAFacturar& venta, const QString& codigo, const QString& producto)
{
    if (Comprobante::sin_iva(venta.tipo_cbte))
        return venta.tasa_tipo;
    if (!venta.tasas.contains(codigo))
        fallar(u"El producto %1 no tiene guardado el IVA con que se vendió: no se puede facturar"_s.arg(producto));
    const double tasa = venta.tasas.value(codigo);
    if (!Comprobante::iva_id(tasa))
        fallar(u"El producto %1 se vendió con un IVA de %2 %, que AFIP no admite (0; 2,5; 5; 10,5; 21 o 27 %): no se "
               u"puede facturar"_s.arg(producto, QString::number(tasa).replace(u'.', u',')));
    return tasa;
}

/// @brief The surcharge @p recargo shared over the lines by amount (@p importes) and added up per VAT
/// rate (@p tasas, one per line), in the order the rates first appear; rates whose share is 0 are
/// left out. The surcharge is invoiced as a line of its own at each rate.
std::vector<std::pair<double, std::int64_t>>
recargoPorTasa(std::int64_t recargo, const std::vector<std::int64_t>& importes, const std::vector<double>& tasas)
{
    std::vector<std::pair<double, std::int64_t>> porTasa;
    if (recargo == 0)
        return porTasa;
    const std::vector<std::int64_t> partes = montos::prorratear(recargo, importes);
    for (std::size_t i = 0; i < partes.size(); ++i) {
        auto it = std::find_if(porTasa.begin(), porTasa.end(), [&](const auto& p) { return p.first == tasas[i]; });
        if (it == porTasa.end())
            it = porTasa.insert(porTasa.end(), {tasas[i], 0});
        it->second += partes[i];
    }
    std::erase_if(porTasa, [](const auto& p) { return p.second == 0; });
    return porTasa;
}

double numero(const QVariant& valor, const QString& que, int linea)
{
    bool ok = false;
    const double n = valor.toDouble(&ok);
    if (valor.isNull() || !ok)
        fallar(u"La línea %1 de la venta no tiene %2"_s.arg(linea).arg(que));
    return n;
}

} // namespace

int unidad_de_medida(const QString& unidad)
{
    const QString clave = plegada(unidad);
    if (clave.isEmpty())
        return 7;
    for (const auto& [nombre, codigo] : kUnidades) {
        if (clave == QStringView(nombre))
            return codigo;
    }
    return kOtrasUnidades;
}

namespace {

/// The document @p texto reads as, whatever the invoice.
DocumentoCliente leerDocumento(QStringView texto)
{
    const std::optional<QString> digitos = checks::digitos_documento(texto);
    if (digitos && digitos->isEmpty())
        return {99, 0};
    if (digitos && digitos->size() == 11 && checks::cuit_valido(*digitos))
        return {80, digitos->toLongLong()};
    if (digitos && (digitos->size() == 7 || digitos->size() == 8))
        return {96, digitos->toLongLong()};
    fallar(u"El CUIT o DNI del cliente no es válido"_s);
}

void exigirCuit(const DocumentoCliente& doc, std::int64_t tipo_cbte)
{
    if (Comprobante::discrimina_iva(tipo_cbte) && doc.tipo != 80)
        fallar(u"La factura A requiere el CUIT del cliente"_s);
}

/// The receiver's condition of @p venta, which must allow the letter chosen.
int condicionReceptor(const VentaAFacturar& venta)
{
    const QString condicion =
        venta.condicion_iva_receptor_id ? condicion_iva::nombre(*venta.condicion_iva_receptor_id) : QString();
    if (condicion.isEmpty() && !venta.condicion_cliente.trimmed().isEmpty())
        fallar(u"La condición frente al IVA del cliente, «%1», ya no existe en AFIP: elegí en «Condición frente al "
               u"IVA» la que figura en su constancia de inscripción (por ejemplo Responsable Monotributo, IVA "
               u"Responsable Inscripto o IVA Sujeto Exento) y corregila en la ficha del cliente"_s.arg(
                   venta.condicion_cliente.trimmed()));
    if (condicion.isEmpty())
        fallar(u"Elegí la condición frente al IVA del cliente"_s);
    const QString rechazo =
        condicion_iva::letra_no_admitida(*venta.condicion_iva_receptor_id, textos_factura::letra(venta.tipo_cbte));
    if (!rechazo.isEmpty())
        fallar(rechazo);
    return *venta.condicion_iva_receptor_id;
}

/// RG 5700/2025: an invoice B or C of the limit or more names its buyer.
void exigirComprador(const DocumentoCliente& doc, std::int64_t tipo_cbte, std::int64_t total)
{
    const QString letra = textos_factura::letra(tipo_cbte);
    if ((letra == u"B"_s || letra == u"C"_s) && doc.tipo == 99
        && total >= montos::centavos(TOPE_SIN_IDENTIFICAR_RG5700))
        fallar(u"Una factura %1 de %2 o más debe identificar al comprador (RG 5700/2025): elegí un cliente con "
               u"DNI, CUIT o CUIL, o cargá su número en «CUIT/DNI»"_s.arg(
                   letra, formato::dinero(TOPE_SIN_IDENTIFICAR_RG5700, u"$"_s)));
}

} // namespace

DocumentoCliente documento_cliente(QStringView texto, std::int64_t tipo_cbte)
{
    const DocumentoCliente doc = leerDocumento(texto);
    exigirCuit(doc, tipo_cbte);
    return doc;
}

Registro registro_factura(const VentaAFacturar& venta)
{
    if (venta.lineas.isEmpty())
        fallar(u"La venta no tiene productos para facturar"_s);
    // A document that is none is said first; then whether this receiver may have this letter at all,
    // before what the letter asks of the document.
    const DocumentoCliente doc = leerDocumento(venta.documento);
    const int condicion = condicionReceptor(venta);
    exigirCuit(doc, venta.tipo_cbte);

    std::vector<double> precios;
    std::vector<double> cantidades;
    for (int i = 0; i < venta.lineas.size(); ++i) {
        const Row& l = venta.lineas.at(i);
        precios.push_back(numero(l.value(2), u"un precio válido"_s, i + 1));
        cantidades.push_back(numero(l.value(3), u"una cantidad válida"_s, i + 1));
    }
    // What the sale charged for its lines, which it rounded once for all of them.
    std::optional<std::int64_t> cobrado;
    if (venta.subtotal)
        cobrado = montos::centavos(*venta.subtotal);
    else if (venta.total)
        cobrado = montos::centavos(*venta.total) + montos::centavos(venta.descuento);
    const std::vector<std::int64_t> importes = montos::importesDeLineas(precios, cantidades, cobrado);
    const std::int64_t lineas = std::accumulate(importes.begin(), importes.end(), std::int64_t{0});
    const std::int64_t total =
        venta.total ? montos::centavos(*venta.total) : lineas - montos::centavos(venta.descuento);
    if (total < 0)
        fallar(u"El total de la venta no puede ser negativo"_s);
    exigirComprador(doc, venta.tipo_cbte, total);
    // The sale's discount comes off the lines; what the customer paid over the lines less the
    // discount is the surcharge (a total below them is all discount).
    std::int64_t descuento = std::max<std::int64_t>(0, montos::centavos(venta.descuento));
    std::int64_t recargo = total - (lineas - descuento);
    if (recargo < 0) {
        descuento -= recargo;
        recargo = 0;
    }
    const std::vector<std::int64_t> bonificaciones = montos::prorratear(descuento, importes);

    Valor items = Valor::lista();
    std::vector<double> tasas;
    for (int i = 0; i < venta.lineas.size(); ++i) {
        const Row& l = venta.lineas.at(i);
        const QString codigo = l.value(0).toString();
        tasas.push_back(tasaDeLinea(venta, codigo, l.value(1).toString()));
        const auto k = static_cast<std::size_t>(i);
        items.push_back(Registro{{"codigo", codigo.toStdString()},
                                 {"descripcion", l.value(1).toString().toStdString()},
                                 {"cantidad", cantidades.at(k)},
                                 {"precio", precios.at(k)},
                                 {"importe", montos::pesos(importes.at(k))},
                                 {"bonificacion", montos::pesos(bonificaciones.at(k))},
                                 {"tasa_iva", tasas.back()},
                                 {"umed", unidad_de_medida(venta.unidades.value(codigo))}});
    }
    for (const auto& [tasa, monto] : recargoPorTasa(recargo, importes, tasas))
        items.push_back(Registro{{"codigo", ""},
                                 {"descripcion", "Recargo"},
                                 {"cantidad", 1.0},
                                 {"precio", montos::pesos(monto)},
                                 {"importe", montos::pesos(monto)},
                                 {"bonificacion", 0.0},
                                 {"tasa_iva", tasa},
                                 {"umed", unidad_de_medida({})}});
    return Registro{
        {"n_venta", venta.n_venta},
        {"tipo_cbte", venta.tipo_cbte},
        {"tipo_doc", doc.tipo},
        {"nro_doc", doc.numero},
        {"nombre_cliente", venta.nombre_cliente.toStdString()},
        {"domicilio_cliente", venta.domicilio_cliente.toStdString()},
        {"localidad_cliente", venta.localidad_cliente.toStdString()},
        {"provincia", venta.provincia.toStdString()},
        {"forma_pago", venta.forma_pago.toStdString()},
        {"condicion_iva_receptor_id", static_cast<std::int64_t>(condicion)},
        {"id_impositivo", condicion_iva::nombre(condicion).toStdString()},
        {"items", items},
    };
}
