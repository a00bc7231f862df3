/*
 * Builds an invoice in whole cents, has the tax service authorise it and renders it as a PDF.
 * agregar_item puts each line's gross amount into one running sum (a VAT rate, exempt, untaxed or
 * letter C), and actualizarTotales derives the header's amounts from those sums, so the voucher
 * type must be settled before the first line is added. autorizar and consultar both load the
 * client through preparar and take its answer back through tomarRespuesta. generar_pdf reads the
 * header and lists as they stand, so it follows one of them when the PDF is to carry the new CAE.
 */
#include "invoice/comprobante.h"

#include "invoice/condicion_iva.h"
#include "invoice/montos.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/wsfev1/condiciones.h"
#include "korvent/wsfev1/wsfev1.h"
#include "platform/utils.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>

using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;
using korvent::wsfev1::WSFEv1;
using namespace Qt::StringLiterals;

namespace {

/// The VAT table: rate in percent → the tax authority's VAT id.
constexpr std::array<std::pair<double, int>, 6> kAlicuotas{
    {{0.0, 3}, {2.5, 9}, {5.0, 8}, {10.5, 4}, {21.0, 5}, {27.0, 6}}};

/// The header every invoice starts from, in the order the renderer and the client read it.
Registro encabezadoInicial()
{
    // The keys that later code reads with at(), such as imp_trib and punto_vta, all start here, so
    // a caller may leave them out. condicion_iva_receptor_id has no default and is read with
    // find().
    return Registro{
        {"tipo_doc", 99},
        {"nro_doc", 0},
        {"tipo_cbte", 6},
        {"cbte_nro", Valor()},
        {"punto_vta", 4000},
        {"fecha_cbte", Valor()},
        {"imp_total", 0.0},
        {"imp_tot_conc", 0.0},
        {"imp_neto", 0.0},
        {"imp_trib", 0.0},
        {"imp_op_ex", 0.0},
        {"imp_iva", 0.0},
        {"descuento", 0.0},
        {"moneda_id", "PES"},
        {"moneda_ctz", 1.0},
        {"concepto", 1},
        {"fecha_serv_desde", Valor()},
        {"fecha_serv_hasta", Valor()},
        {"fecha_venc_pago", Valor()},
        {"nombre_cliente", ""},
        {"domicilio_cliente", ""},
        {"localidad", ""},
        {"provincia", ""},
        {"pais_dst_cmp", 200},
        {"id_impositivo", "Consumidor Final"},
        {"forma_pago", "30 dias"},
        {"obs_generales", ""},
        {"obs_comerciales", ""},
        {"cae", ""},
        {"resultado", ""},
        {"fch_venc_cae", ""},
    };
}

/// Whether the service's last answer refused the access ticket (error 600, among the codes of ErrCode).
bool ticketRechazado(const WSFEv1& wsfev1)
{
    // Whole codes are compared, so 600 does not match inside a longer code such as 6001.
    return QString::fromStdString(wsfev1.ErrCode).split(u' ', Qt::SkipEmptyParts).contains(u"600"_s);
}

// A missing key, a null and an empty text count as no value. The number 0 counts as one, which is
// why autorizar tests for it separately.
bool conValor(const Valor* v)
{
    return v != nullptr && !v->is_null() && !(v->is_text() && v->as_text().empty());
}

/// The voucher letter of a type code, from the renderer's own table ("" for a code it lacks).
std::string letra(std::int64_t tipo_cbte)
{
    for (const auto& grupo : FEPDF::letras_fact) {
        if (std::find(grupo.codigos.begin(), grupo.codigos.end(), tipo_cbte) != grupo.codigos.end())
            return grupo.valor;
    }
    return {};
}

// Null gives an empty text, so the checks on the CAE and its expiry treat null and "" alike.
std::string texto(const Valor& v)
{
    return v.is_null() ? std::string() : v.str();
}

} // namespace

Comprobante::Comprobante(const Registro& valores) : encabezado(encabezadoInicial())
{
    for (const auto& [clave, valor] : valores)
        encabezado.set(clave, valor);
    // Tested after the caller's values are in, so a service date wins: a concepto of 1 passed
    // together with fecha_serv_desde ends as 3.
    if (conValor(encabezado.find("fecha_serv_desde")) || conValor(encabezado.find("fecha_serv_hasta")))
        encabezado.set("concepto", 3);
}

std::optional<int> Comprobante::iva_id(double tasa)
{
    for (const auto& [t, id] : kAlicuotas) {
        // Exact comparison works because the table's rates, 2.5 and 10.5 included, have exact
        // double values. A rate such as 20.99 finds no id, and agregar_item then counts the line
        // as exempt.
        if (t == tasa)
            return id;
    }
    return std::nullopt;
}

bool Comprobante::discrimina_iva(std::int64_t tipo_cbte)
{
    // A type code the table lacks has the letter "", so it is neither A or M here nor C in
    // sin_iva: its lines keep gross prices and still have their VAT worked out.
    const std::string l = letra(tipo_cbte);
    return l == "A" || l == "M";
}

bool Comprobante::sin_iva(std::int64_t tipo_cbte)
{
    return letra(tipo_cbte) == "C";
}

std::optional<std::int64_t> Comprobante::condicionReceptor() const
{
    const Valor* condicion = encabezado.find("condicion_iva_receptor_id");
    // An id that is present but not an integer gives none; the name is not tried in its place.
    if (condicion != nullptr && !condicion->is_null())
        return condicion->is_int() ? std::optional<std::int64_t>(condicion->as_int()) : std::nullopt;
    // An invoice stored before the condition was asked for names it only in words.
    const Valor* nombre = encabezado.find("id_impositivo");
    if (nombre == nullptr || !nombre->is_text())
        return std::nullopt;
    const std::optional<int> id = condicion_iva::de_cliente(QString::fromStdString(nombre->as_text()));
    return id ? std::optional<std::int64_t>(*id) : std::nullopt;
}

bool Comprobante::aConsumidorFinal() const
{
    // An empty optional never equals the id, so an unknown condition leaves the transparency block
    // out.
    return letra(tipo()) == "B" && condicionReceptor() == korvent::wsfev1::CONSUMIDOR_FINAL;
}

bool Comprobante::aMonotributista() const
{
    const std::optional<std::int64_t> condicion = condicionReceptor();
    return letra(tipo()) == "A" && condicion && condicion_iva::monotributista(*condicion);
}

std::int64_t Comprobante::tipo() const
{
    const Valor& t = encabezado.at("tipo_cbte");
    return t.is_int() ? t.as_int() : 0;
}

void Comprobante::agregar_item(const std::string& ds, double qty, double precio, std::optional<double> tasa_iva,
                               int umed, const Valor& codigo, double bonif, std::optional<double> importe)
{
    // Each amount is turned into cents before the subtraction: an importe of 100.00 with a bonif
    // of 10.00 gives 9000, and a bonif of -10.00 gives 11000. precio and qty count only when
    // importe is absent.
    const std::int64_t bruto =
        (importe ? montos::centavos(*importe) : montos::importesDeLineas({precio}, {qty}).front())
        - montos::centavos(bonif);
    Registro linea{{"u_mtx", Valor()},  {"cod_mtx", Valor()}, {"codigo", codigo}, {"ds", ds},
                   {"qty", qty},        {"umed", umed},       {"bonif", bonif},   {"despacho", Valor()},
                   {"dato_a", Valor()}, {"iva_id", Valor()},  {"precio", precio}, {"imp_iva", Valor()}};
    // VAT ids start at 3; 0 stands for a rate without one (or no rate at all).
    const int id = tasa_iva ? iva_id(*tasa_iva).value_or(0) : 0;
    const bool neto = discrimina_iva(tipo());
    // Letter C is tested before the rate: a line passed with 21 % must still go whole into
    // mNetoSinIva, with no VAT split off.
    if (sin_iva(tipo())) {
        mNetoSinIva += bruto;
    } else if (id != 0) {
        linea.set("iva_id", id);
        if (neto) {
            // Letters A and M print the line without VAT: net unit price, net discount and, once the
            // rate's net is known, the line's share of it (netearLineas).
            linea.set("precio", precio / (1.0 + *tasa_iva / 100.0));
            linea.set("bonif", montos::pesos(montos::netoDeBruto(montos::centavos(bonif), *tasa_iva)));
        } else {
            // At 21 % a gross amount of 12100 cents has a net of 10000, so the line shows 21.00 of
            // VAT.
            linea.set("imp_iva", montos::pesos(bruto - montos::netoDeBruto(bruto, *tasa_iva)));
        }
        // Must run before netearLineas, which looks up the rate's entry and its gross sum, this
        // line included.
        agergar_iva(id, *tasa_iva, bruto);
    } else if (tasa_iva) {
        mExento += bruto;
    } else {
        mNoGravado += bruto;
    }
    // Gross for now; for letters A and M netearLineas replaces it with the net share.
    linea.set("importe", montos::pesos(bruto));
    items.push_back(std::move(linea));
    mLineas.push_back({sin_iva(tipo()) ? 0 : id, bruto});
    // All lines of the rate are worked out again, not just the new one, because a larger gross sum
    // can change which cents the earlier lines carry.
    if (neto && id != 0)
        netearLineas(id);
    actualizarTotales();
    std::cout << "Item " << texto(codigo) << ": importe " << items.back().at("importe").repr()
              << "; total de la factura " << encabezado.at("imp_total").repr() << std::endl;
}

void Comprobante::netearLineas(int iva_id)
{
    const auto a =
        std::find_if(mAlicuotas.begin(), mAlicuotas.end(), [&](const Alicuota& x) { return x.iva_id == iva_id; });
    std::vector<std::size_t> posiciones;
    std::vector<std::int64_t> netos;
    std::vector<std::int64_t> brutos;
    std::int64_t suma = 0;
    for (std::size_t i = 0; i < mLineas.size(); ++i) {
        if (mLineas[i].iva_id != iva_id)
            continue;
        posiciones.push_back(i);
        brutos.push_back(mLineas[i].bruto);
        netos.push_back(montos::netoDeBruto(mLineas[i].bruto, a->tasa));
        suma += netos.back();
    }
    // Each line rounded on its own may miss the rate's net by a cent or two: those cents go to the
    // largest lines, so the lines add up to the net the rate declares.
    const std::vector<std::int64_t> ajuste = montos::prorratear(montos::netoDeBruto(a->bruto, a->tasa) - suma, brutos);
    // netos and ajuste follow posiciones, which leads back to the line's place in items.
    for (std::size_t k = 0; k < posiciones.size(); ++k)
        items[posiciones[k]].set("importe", montos::pesos(netos[k] + ajuste[k]));
}

void Comprobante::agergar_iva(int iva_id, double tasa, std::int64_t bruto)
{
    auto it = std::find_if(mAlicuotas.begin(), mAlicuotas.end(), [&](const Alicuota& a) { return a.iva_id == iva_id; });
    if (it == mAlicuotas.end()) {
        mAlicuotas.push_back({iva_id, tasa, 0});
        // Pushed together with the mAlicuotas entry, so both lists share their indexes; the
        // subtotal is found below by that position.
        ivas.push_back(Registro{{"iva_id", iva_id}, {"base_imp", 0.0}, {"importe", 0.0}});
        // push_back may have moved the elements, so the iterator is taken again.
        it = std::prev(mAlicuotas.end());
    }
    it->bruto += bruto;
    // The net comes from the accumulated gross amount, not from adding up rounded nets, and the
    // VAT is the remainder: 200 cents at 21 % give 1.65 and 0.35, which always add back to the
    // gross.
    const std::int64_t neto = montos::netoDeBruto(it->bruto, it->tasa);
    Registro& subtotal = ivas.at(static_cast<std::size_t>(it - mAlicuotas.begin()));
    subtotal.set("base_imp", montos::pesos(neto));
    subtotal.set("importe", montos::pesos(it->bruto - neto));
}

void Comprobante::actualizarTotales()
{
    std::int64_t neto = mNetoSinIva;
    std::int64_t iva = 0;
    for (const Alicuota& a : mAlicuotas) {
        // The same split of the same gross sum as in agergar_iva, so the header's net and VAT
        // agree with the entries of ivas.
        const std::int64_t n = montos::netoDeBruto(a.bruto, a.tasa);
        neto += n;
        iva += a.bruto - n;
    }
    // imp_trib is the caller's figure and is only read here. A change to it reaches imp_total when
    // the next line is added.
    const std::int64_t tributos = montos::centavos(encabezado.at("imp_trib").to_double());
    encabezado.set("imp_neto", montos::pesos(neto));
    encabezado.set("imp_iva", montos::pesos(iva));
    encabezado.set("imp_op_ex", montos::pesos(mExento));
    encabezado.set("imp_tot_conc", montos::pesos(mNoGravado));
    // With 12100 cents at 21 %, 500 exempt and 300 of imp_trib, the net is 100.00, the VAT 21.00
    // and the total 129.00.
    encabezado.set("imp_total", montos::pesos(neto + iva + mExento + mNoGravado + tributos));
}

void Comprobante::preparar(WSFEv1& wsfev1)
{
    encabezado.set("cbt_desde", encabezado.at("cbte_nro"));
    encabezado.set("cbt_hasta", encabezado.at("cbte_nro"));
    wsfev1.CrearFactura(encabezado);
    for (const Registro& asociado : cmp_asocs)
        wsfev1.AgregarCmpAsoc(asociado);
    // Letter C sends no VAT; every other letter sends each rate's line, 0 % included.
    if (!sin_iva(tipo())) {
        for (const Registro& subtotal : ivas)
            wsfev1.AgregarIva(subtotal);
    }
}

// Called only once the answer has passed the caller's checks, so a refused request leaves these
// three fields as they were.
void Comprobante::tomarRespuesta(const WSFEv1& wsfev1)
{
    encabezado.set("resultado", wsfev1.Resultado);
    encabezado.set("cae", wsfev1.CAE);
    encabezado.set("fch_venc_cae", wsfev1.Vencimiento);
}

std::int64_t Comprobante::ultimo_autorizado(WSFEv1& wsfev1, const Valor& tipo_cbte, const Valor& punto_vta)
{
    const std::string ultimo = wsfev1.CompUltimoAutorizado(tipo_cbte, punto_vta).value_or(std::string());
    if (ultimo.empty() && ticketRechazado(wsfev1))
        throw TicketRechazado(wsfev1.ErrMsg);
    // Any number of up to 18 digits fits in 64 bits, so stoll cannot overflow, and the digit test
    // keeps out signs and spaces. "0" is accepted and makes the next invoice number 1.
    if (ultimo.empty() || ultimo.size() > 18
        || !std::all_of(ultimo.begin(), ultimo.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw std::runtime_error("AFIP no informó el último número autorizado"
                                 + (wsfev1.ErrMsg.empty() ? std::string() : ": " + wsfev1.ErrMsg));
    return std::stoll(ultimo);
}

bool Comprobante::autorizar(WSFEv1& wsfev1)
{
    const Valor* numero = encabezado.find("cbte_nro");
    // A number already set is kept. A new one, 42 after a last one of 41, is stored before the
    // request and stays when the request throws, so consultar can look up the same voucher.
    if (!conValor(numero) || (numero->is_int() && numero->as_int() == 0))
        encabezado.set("cbte_nro",
                       ultimo_autorizado(wsfev1, encabezado.at("tipo_cbte"), encabezado.at("punto_vta")) + 1);
    preparar(wsfev1);
    wsfev1.CAESolicitar();
    // Checked before the general error text: otherwise a refused ticket would come out as a plain
    // FacturaRechazada, and the caller could not tell that a new login may settle it.
    if (ticketRechazado(wsfev1))
        throw TicketRechazado(wsfev1.ErrMsg);
    if (!wsfev1.ErrMsg.empty())
        throw FacturaRechazada(wsfev1.ErrMsg);
    for (const std::string& observacion : wsfev1.Observaciones)
        std::cerr << "Observación de AFIP: " << observacion << std::endl;
    if (wsfev1.Resultado != Valor("A")) {
        std::string motivo = "AFIP rechazó la factura (resultado " + texto(wsfev1.Resultado) + ")";
        if (!wsfev1.Obs.empty())
            motivo += ": " + wsfev1.Obs;
        throw FacturaRechazada(motivo);
    }
    // This and the missing expiry are not thrown as FacturaRechazada, which means that nothing was
    // authorised and the invoice may be asked for again.
    if (texto(wsfev1.CAE).empty())
        throw std::runtime_error("AFIP autorizó la factura pero no devolvió su CAE");
    if (texto(wsfev1.Vencimiento).empty())
        throw std::runtime_error("AFIP autorizó la factura pero no devolvió el vencimiento del CAE");
    tomarRespuesta(wsfev1);
    return true;
}

bool Comprobante::consultar(WSFEv1& wsfev1)
{
    // The client needs the invoice loaded before the query, since the answer has to be for this
    // same invoice and not merely for its number.
    preparar(wsfev1);
    const std::string cae =
        wsfev1.CompConsultar(encabezado.at("tipo_cbte"), encabezado.at("punto_vta"), encabezado.at("cbte_nro"), true)
            .value_or(std::string());
    if (ticketRechazado(wsfev1))
        throw TicketRechazado(wsfev1.ErrMsg);
    // An incomplete or unapproved answer is not an error here: false leaves the header's result,
    // CAE and expiry untouched. The expiry is required just as in autorizar.
    if (cae.empty() || wsfev1.Resultado != Valor("A") || texto(wsfev1.Vencimiento).empty())
        return false;
    tomarRespuesta(wsfev1);
    return true;
}

std::string Comprobante::generar_pdf(FEPDF& fepdf, const std::string& salida) const
{
    fepdf.CrearFactura(encabezado);
    // The header's localidad and provincia are passed again under the names localidad_cliente and
    // provincia_cliente.
    fepdf.EstablecerParametro("localidad_cliente", encabezado.at("localidad"));
    fepdf.EstablecerParametro("provincia_cliente", encabezado.at("provincia"));
    fepdf.EstablecerParametro("resultado", encabezado.at("resultado"));
    if (aConsumidorFinal()) {
        // The consumer's invoice says how much VAT its total holds (Ley 27.743).
        fepdf.EstablecerParametro("transparencia_fiscal", "Régimen de Transparencia Fiscal al Consumidor (Ley 27.743)");
        // imp_iva is filled for letter B too, although its lines print gross: a total of 121.00 at
        // 21 % shows 21.00 here.
        fepdf.EstablecerParametro("iva_contenido", "IVA Contenido: $ " + fepdf.fmt_imp(encabezado.at("imp_iva")));
        fepdf.EstablecerParametro("otros_impuestos", "Otros Impuestos Nacionales Indirectos: $ " + fepdf.fmt_imp(0.0));
    }
    if (aMonotributista()) {
        // A monotributista may credit this VAT only within the small taxpayers' regime (RG 5003/2021):
        // the legend the law writes, in the two lines the layout has below the items.
        fepdf.EstablecerParametro("leyenda_monotributo1", "El crédito fiscal discriminado en el presente comprobante, "
                                                          "sólo podrá ser computado a efectos del Régimen de");
        fepdf.EstablecerParametro("leyenda_monotributo2",
                                  "Sostenimiento e Inclusión Fiscal para Pequeños Contribuyentes de la Ley Nº 27.618");
    }
    for (const Registro& linea : items)
        fepdf.AgregarDetalleItem(linea);
    for (const Registro& asociado : cmp_asocs)
        fepdf.AgregarCmpAsoc(asociado);
    for (const Registro& subtotal : ivas)
        fepdf.AgregarIva(subtotal);
    fepdf.CrearPlantilla("A4", "portrait");
    // Fails before the folder is made or the file written.
    if (!fepdf.ProcesarPlantilla(1, 24, "izq"))
        throw std::runtime_error("No se pudo armar el PDF de la factura: " + fepdf.Excepcion);
    // Made absolute so that a bare file name also has a folder: the working directory. mkpath
    // succeeds when the folder already exists.
    const QString carpeta = QFileInfo(QString::fromStdString(salida)).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw std::runtime_error("No se pudo crear la carpeta " + QDir::toNativeSeparators(carpeta).toStdString());
    fepdf.GenerarPDF(salida);
    return salida;
}

std::string Comprobante::salida_predeterminada()
{
    // The path is the same for every invoice, so a caller that keeps several passes its own
    // salida.
    return executable_dir_path(u"facturacion/plantillas/factura.pdf"_s).toStdString();
}
