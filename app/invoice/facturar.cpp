/*
 * Issues electronic invoices for sales through the tax authority's services and writes their PDFs.
 * The constructor gathers the settings into members; facturar() logs in and hands each sale to
 * emitir(), which builds the voucher, stores it as a pending row, asks for authorisation, confirms
 * the row and then draws the PDF. The pending row is written before the request, so an attempt cut
 * short is found next time and settled by resolverPendiente() instead of being invoiced twice.
 * rehacer_pdf() draws again from an authorised row without contacting the service.
 */
#include "invoice/facturar.h"

#include "invoice/comprobante.h"
#include "invoice/credenciales.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/conversion.h"
#include "korvent/wsaa/wsaa.h"
#include "korvent/wsfev1/wsfev1.h"
#include "platform/utils.h"
#include "settings/config.h"
#include "tools/checks/cuit.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <stdexcept>

using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;
using korvent::wsfev1::WSFEv1;
using namespace Qt::StringLiterals;

namespace {

/// The services' description addresses of each environment.
constexpr const char* kWsaaHomologacion = "https://wsaahomo.afip.gov.ar/ws/services/LoginCms?wsdl";
constexpr const char* kWsaaProduccion = "https://wsaa.afip.gov.ar/ws/services/LoginCms?wsdl";
constexpr const char* kWsfeHomologacion = "https://wswhomo.afip.gov.ar/wsfev1/service.asmx?WSDL";
constexpr const char* kWsfeProduccion = "https://servicios1.afip.gov.ar/wsfev1/service.asmx?WSDL";

const QString kAjustes = u"Ajustes, pestaña 'Facturación'"_s;

[[noreturn]] void fallar(const QString& motivo)
{
    throw std::runtime_error(motivo.toStdString());
}

// The technician's log says when a test-only override is in force, so a run against another
// service or trusting another authority never goes unnoticed.
void avisarAjuste(const char* variable, const QString& valor)
{
    std::cerr << "Facturación: " << variable << " en uso (solo para pruebas): " << valor.toStdString() << std::endl;
}

// A service address, or its test-only override, which must be an https:// address.
std::string ajustado(const char* variable, const char* predeterminado)
{
    const QString valor = qEnvironmentVariable(variable);
    if (valor.isEmpty())
        return predeterminado;
    const QUrl url(valor, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
        fallar(QString::fromLatin1(variable) + u" debe ser una dirección https:// y es \""_s + valor + u"\""_s);
    avisarAjuste(variable, valor);
    return valor.toStdString();
}

Valor valorDe(const QVariant& v)
{
    return v.isNull() ? Valor() : Valor(v.toString().toStdString());
}

// The business's legal name as the invoice prints it, beside its name; nothing when it has none.
Valor razonSocial(const QVariant& v)
{
    const QString razon = v.toString().trimmed();
    return razon.isEmpty() ? Valor("") : Valor((u"Razón social: "_s + razon).toStdString());
}

// A stored calendar date ("yyyy-MM-dd") as the invoice prints dates: dd/mm/aaaa. Anything else is
// printed as stored.
Valor fechaImpresa(const QVariant& v)
{
    if (v.isNull())
        return Valor();
    // "2019-03-01" comes out as "01/03/2019"; "marzo 2019" does not parse, so it passes through
    // valorDe() unchanged.
    const QDate fecha = QDate::fromString(v.toString().trimmed(), u"yyyy-MM-dd"_s);
    return fecha.isValid() ? Valor(fecha.toString(u"dd/MM/yyyy"_s).toStdString()) : valorDe(v);
}

Valor opcional(const Registro& r, std::string_view clave)
{
    const Valor* v = r.find(clave);
    return v == nullptr ? Valor() : *v;
}

QString textoQ(const Valor& v)
{
    return QString::fromStdString(korvent::textoPlano(v));
}

std::int64_t entero(const Registro& r, std::string_view clave)
{
    return korvent::enteroDe(r.at(clave));
}

/// @p registros (an invoice's item lines or VAT subtotals) as stored with it: a JSON list of records,
/// each a list of [key, kind, value] in the record's order, so that they read back exactly as they
/// were (kinds: "n" no value, "b" truth, "i" whole number, "r" real, "t" text).
QString comoTexto(const std::vector<Registro>& registros)
{
    QJsonArray lista;
    for (const Registro& r : registros) {
        QJsonArray campos;
        for (const auto& [clave, v] : r) {
            const QString k = QString::fromStdString(clave);
            // The kind is written because JSON alone loses it: a real 2.0 is written as 2, and
            // only "r" tells deTexto() to read it as a real. Whole numbers travel as text, since a
            // double would turn 9007199254740993 into 9007199254740992.
            if (v.is_null())
                campos.append(QJsonArray{k, u"n"_s, QJsonValue()});
            else if (v.is_bool())
                campos.append(QJsonArray{k, u"b"_s, v.as_bool()});
            else if (v.is_int())
                campos.append(QJsonArray{k, u"i"_s, QString::number(v.as_int())});
            else if (v.is_text())
                campos.append(QJsonArray{k, u"t"_s, QString::fromStdString(v.as_text())});
            else
                campos.append(QJsonArray{k, u"r"_s, v.to_double()});
        }
        lista.append(campos);
    }
    return QString::fromUtf8(QJsonDocument(lista).toJson(QJsonDocument::Compact));
}

/// The records comoTexto() stored in @p texto.
/// @throw std::runtime_error when the text is not such a list.
std::vector<Registro> deTexto(const QString& texto)
{
    const QJsonDocument doc = QJsonDocument::fromJson(texto.toUtf8());
    if (!doc.isArray())
        fallar(u"Los datos guardados de la factura están dañados"_s);
    std::vector<Registro> out;
    for (const QJsonValue& fila : doc.array()) {
        Registro r;
        for (const QJsonValue& campo : fila.toArray()) {
            const QJsonArray c = campo.toArray();
            const std::string clave = c.at(0).toString().toStdString();
            const QString tipo = c.at(1).toString();
            if (tipo == u"b"_s)
                r.set(clave, c.at(2).toBool());
            else if (tipo == u"i"_s)
                r.set(clave, c.at(2).toString().toLongLong());
            else if (tipo == u"t"_s)
                r.set(clave, c.at(2).toString().toStdString());
            else if (tipo == u"r"_s)
                r.set(clave, c.at(2).toDouble());
            else
                r.set(clave, Valor());
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace

// Loads what the later calls need and throws, naming the settings tab, when the business row, a
// valid CUIT or the point of sale is missing. The certificate and key are only located here, not
// checked, so an object can still be built, and rehacer_pdf() used, before they are loaded.
Facturar::Facturar()
{
    const Rows filas = mDb.get_config();
    if (filas.isEmpty())
        fallar(u"Faltan datos de la empresa por configurar, por favor configurá los datos de la empresa en "_s
               + kAjustes);
    const Row& fila = filas.first();
    const AjustesAfip ajustes = mDb.get_config_afip().value_or(AjustesAfip{});

    // ENTORNO is also the key for looking up stored invoices, which keeps test and production
    // invoices of the same sale apart.
    ENTORNO = ajustes.entorno.toStdString();
    URL_WSAA = ajustado("BRANTEL_AFIP_WSAA", homologacion() ? kWsaaHomologacion : kWsaaProduccion);
    URL_WSFEv1 = ajustado("BRANTEL_AFIP_WSFEV1", homologacion() ? kWsfeHomologacion : kWsfeProduccion);
    if (const QString ca = qEnvironmentVariable("BRANTEL_AFIP_CACERT"); !ca.isEmpty()) {
        avisarAjuste("BRANTEL_AFIP_CACERT", ca);
        CACERT = ca.toStdString();
    }
    if (const QString plazo = qEnvironmentVariable("BRANTEL_AFIP_PLAZO"); !plazo.isEmpty())
        avisarAjuste("BRANTEL_AFIP_PLAZO", plazo);

    const QString cuit = fila.value(7).isNull() ? QString() : fila.value(7).toString();
    if (!checks::cuit_valido(cuit))
        fallar(u"El CUIT de la empresa no es válido; revisalo en "_s + kAjustes);
    CUIT = checks::digitos_documento(cuit).value_or(QString()).toLongLong();
    if (!ajustes.punto_venta)
        fallar(u"Falta el punto de venta de AFIP; configuralo en "_s + kAjustes);
    PUNTO_VENTA = *ajustes.punto_venta;

    CERT = credenciales::ruta_certificado().toStdString();
    PRIVATEKEY = credenciales::ruta_clave().toStdString();
    // resource_path makes the folder that holds the file named: the ticket and the description
    // of each environment are kept apart.
    CACHE = QFileInfo(resource_path(u"facturacion/cache/"_s + ajustes.entorno + u"/TA"_s)).absolutePath().toStdString();

    // Fields that prepararPdf() copies into the template by these names. The values come from the
    // settings row by column position, so a change in the column order of get_config() must be
    // matched here and in the CUIT read above.
    CONF_PDF = {
        {"LOGO", config::ruta_logo().toStdString()},
        {"AFIP", executable_dir_path(u"facturacion/plantillas/afip.png"_s).toStdString()},
        {"EMPRESA", valorDe(fila.value(1))},
        {"RAZON_SOCIAL", razonSocial(fila.value(2))},
        {"MEMBRETE1", valorDe(fila.value(3))},
        {"MEMBRETE2", ""},
        {"CUIT", valorDe(fila.value(7))},
        {"IIBB", valorDe(fila.value(9))},
        {"IVA", valorDe(fila.value(6))},
        {"INICIO", fechaImpresa(fila.value(8))},
    };
}

// Builds the refusal text and leaves throwing to the caller. Point of sale 3 and number 41 are
// padded to 5 and 8 digits: "00003-00000041".
QString Facturar::ya_facturada(const FacturaElectronica& f)
{
    return u"La venta %1 ya tiene la factura electrónica %2-%3 (CAE %4)"_s.arg(f.venta_num)
        .arg(f.punto_vta, 5, 10, QChar(u'0'))
        .arg(f.cbte_nro, 8, 10, QChar(u'0'))
        .arg(f.cae);
}

// Type, point of sale and number together make the name, as numbers are counted within a type and
// point: type 6, point 3, number 41 gives factura_6_3_41.pdf. Test invoices go to their own folder
// so that one does not overwrite a production PDF with the same three numbers. A redrawn invoice
// gets the same path.
std::string Facturar::ruta_pdf(std::int64_t tipo_cbte, std::int64_t punto_vta, std::int64_t cbte_nro) const
{
    const QString nombre = u"factura_%1_%2_%3.pdf"_s.arg(tipo_cbte).arg(punto_vta).arg(cbte_nro);
    const QString carpeta = homologacion() ? u"facturacion/plantillas/homologacion/"_s : u"facturacion/plantillas/"_s;
    return executable_dir_path(carpeta + nombre).toStdString();
}

void Facturar::comprobarCredenciales() const
{
    namespace fs = std::filesystem;
    if (!fs::is_regular_file(CERT))
        fallar(u"Falta el certificado de AFIP; cargalo en "_s + kAjustes);
    if (!fs::is_regular_file(PRIVATEKEY))
        fallar(u"Falta la clave privada de AFIP; cargala en "_s + kAjustes);
    // One group or other bit on the key is enough to refuse it: mode 0600 passes, 0640 does not.
    // guardar_clave() stores it as 0600, hence the advice to load it again.
    const fs::perms ajenos = fs::perms::group_all | fs::perms::others_all;
    if ((fs::status(PRIVATEKEY).permissions() & ajenos) != fs::perms::none)
        fallar(u"La clave privada de AFIP puede ser leída por otros usuarios; cargala de nuevo en "_s + kAjustes);
}

int Facturar::plazo_segundos()
{
    bool ok = false;
    const int plazo = qEnvironmentVariableIntValue("BRANTEL_AFIP_PLAZO", &ok);
    // "45" gives 45 seconds; an unset variable, "abc", "0" or a negative number gives 30.
    return ok && plazo > 0 ? plazo : 30;
}

// Called at the start of a run and again after a rejected ticket. The second time the cached
// ticket must be forgotten first, or Autenticar() could hand back the refused one; wsfev1 is not
// connected again and only changes its ticket.
void Facturar::iniciarSesion(korvent::wsaa::WSAA& wsaa, WSFEv1& wsfev1) const
{
    const std::string ticket =
        wsaa.Autenticar("wsfe", CERT, PRIVATEKEY, URL_WSAA, Valor(), "", CACERT, CACHE, true, plazo_segundos());
    wsfev1.SetTicketAcceso(ticket);
}

// Invoices the sales in order and returns true or throws; there is no false. An error that is not
// settled by renewing the ticket stops the run at that sale: those before it remain authorised and
// listed in mEmitidas, which is emptied at the start of each call.
bool Facturar::facturar(const std::vector<Registro>& registros)
{
    mEmitidas.clear();
    // A sale already invoiced is refused before anything is sent.
    for (const Registro& registro : registros) {
        const auto guardada = mDb.factura_electronica(QString::fromStdString(ENTORNO), entero(registro, "n_venta"));
        if (guardada && guardada->autorizada())
            fallar(ya_facturada(*guardada));
    }
    comprobarCredenciales();
    korvent::wsaa::WSAA wsaa;
    WSFEv1 wsfev1;
    wsfev1.Cuit = CUIT;
    iniciarSesion(wsaa, wsfev1);
    wsfev1.Conectar(CACHE, URL_WSFEv1, "", "", CACERT, plazo_segundos());

    FEPDF fepdf;
    prepararPdf(fepdf);
    bool sesionRenovada = false;
    for (const Registro& registro : registros) {
        try {
            emitir(registro, wsfev1, fepdf);
        } catch (const TicketRechazado&) {
            // The service refused the ticket the cache still holds (revoked, or expired before its
            // time): it goes, a new one is asked for, and the invoice asked for once more. A second
            // refusal ends the run.
            if (sesionRenovada)
                throw;
            sesionRenovada = true;
            korvent::wsaa::olvidar_ticket("wsfe", CERT, PRIVATEKEY, CACHE);
            iniciarSesion(wsaa, wsfev1);
            // If the refusal came after emitir() had stored its pending row, this second call
            // finds that row and goes through resolverPendiente(), so no second row is created for
            // the sale.
            emitir(registro, wsfev1, fepdf);
        }
    }
    return true;
}

// Sets up what the invoices of a run share: template, number formats and issuer fields. facturar()
// calls it once and reuses fepdf, so nothing that belongs to one sale may be set here.
void Facturar::prepararPdf(FEPDF& fepdf) const
{
    fepdf.CargarFormato(executable_dir_path(u"facturacion/plantillas/factura.csv"_s).toStdString());
    // Quantities as sold (1, 2,5, 0,735), so that quantity × price reads as the amount printed.
    fepdf.FmtCantidad = "0.3";
    fepdf.CantidadSinCeros = true;
    fepdf.FmtPrecio = "0.2";
    fepdf.CUIT = CUIT;
    for (const auto& [campo, valor] : CONF_PDF)
        fepdf.AgregarDato(campo, valor);
    if (homologacion()) {
        fepdf.AgregarCampo(
            {"DEMO", "T", 120, 260, 0, 0},
            Registro{
                {"text", "DEMOSTRACION"}, {"size", 70}, {"rotate", 45}, {"foreground", 0x808080}, {"priority", -1}});
        fepdf.AgregarDato("motivos_obs", "Ejemplo Sin validez fiscal");
    }
}

// Picks the later of today and the last date stored for this type and point of sale, so a clock
// set back does not date an invoice before the previous one. Comparing texts works because
// yyyyMMdd sorts as the calendar does: "20240503" against "20240504" gives the latter, and an
// empty text sorts before today.
QString Facturar::fechaDeEmision(const Valor& tipo_cbte, const Valor& punto_vta)
{
    const QString hoy = QDate::currentDate().toString(u"yyyyMMdd"_s);
    const QString ultima = mDb.ultima_fecha_factura(QString::fromStdString(ENTORNO), korvent::enteroDe(punto_vta),
                                                    korvent::enteroDe(tipo_cbte));
    return std::max(hoy, ultima);
}

// Builds the voucher from one of three sources. With no stored row, header and items come from
// registro. With a row that has its lines, header, totals and items come from the row. With a row
// lacking lines, the header comes from the row and the items from registro. In all three, the
// service period, the due date and the discount are read from registro, so a caller retrying or
// redrawing an invoice must still pass them.
Comprobante Facturar::comprobante(const Registro& registro, const FacturaElectronica* guardada)
{
    Registro h;
    if (guardada != nullptr) {
        // The stored request is the one the tax authority may hold: it is asked again unchanged.
        h = Registro{{"tipo_cbte", guardada->tipo_cbte},
                     {"punto_vta", guardada->punto_vta},
                     {"fecha_cbte", guardada->fecha_cbte.toStdString()},
                     {"tipo_doc", guardada->tipo_doc},
                     {"nro_doc", guardada->nro_doc},
                     {"nombre_cliente", guardada->nombre_cliente.toStdString()},
                     {"domicilio_cliente", guardada->domicilio_cliente.toStdString()},
                     {"localidad", guardada->localidad_cliente.toStdString()},
                     {"provincia", guardada->provincia.toStdString()},
                     {"id_impositivo", guardada->id_impositivo.toStdString()},
                     {"forma_pago", guardada->forma_pago.toStdString()}};
        // An invoice stored before the service required the condition takes the one chosen now.
        h.set("condicion_iva_receptor_id", guardada->condicion_iva_receptor_id
                                               ? Valor(static_cast<std::int64_t>(*guardada->condicion_iva_receptor_id))
                                               : opcional(registro, "condicion_iva_receptor_id"));
    } else {
        const Valor punto = opcional(registro, "punto_vta");
        const Valor tipo = entero(registro, "tipo_cbte");
        const Valor puntoVta = punto.is_null() ? PUNTO_VENTA : korvent::enteroDe(punto);
        h = Registro{
            {"tipo_cbte", tipo},
            {"punto_vta", puntoVta},
            {"fecha_cbte", fechaDeEmision(tipo, puntoVta).toStdString()},
            {"tipo_doc", entero(registro, "tipo_doc")},
            {"nro_doc", entero(registro, "nro_doc")},
            {"nombre_cliente", registro.at("nombre_cliente")},
            {"domicilio_cliente", registro.at("domicilio_cliente")},
            {"localidad", registro.at("localidad_cliente")},
            {"provincia", registro.at("provincia")},
            {"forma_pago", opcional(registro, "forma_pago").is_null() ? Valor("") : registro.at("forma_pago")}};
        if (const Valor* condicion = registro.find("id_impositivo"))
            h.set("id_impositivo", *condicion);
        h.set("condicion_iva_receptor_id", opcional(registro, "condicion_iva_receptor_id"));
    }
    // Goods carry no service period and no due date; a service period takes the day of issue as
    // the due date when none is given.
    const Valor desde = opcional(registro, "periodo_desde");
    const Valor hasta = opcional(registro, "periodo_hasta");
    h.set("fecha_serv_desde", desde);
    h.set("fecha_serv_hasta", hasta);
    Valor vencimiento = opcional(registro, "fecha_venc_pago");
    if (vencimiento.is_null() && (korvent::verdad(desde) || korvent::verdad(hasta)))
        vencimiento = QDate::currentDate().toString(u"yyyyMMdd"_s).toStdString();
    h.set("fecha_venc_pago", vencimiento);
    h.set("descuento", opcional(registro, "descuento").is_null() ? Valor(0.0) : registro.at("descuento"));

    if (guardada != nullptr && !guardada->lineas.isEmpty()) {
        // What was asked for, as it was asked for: its totals, lines and per-rate amounts, whatever
        // happened to the products or the sale since.
        h.set("imp_total", guardada->imp_total);
        h.set("imp_neto", guardada->imp_neto);
        h.set("imp_iva", guardada->imp_iva);
        h.set("imp_op_ex", guardada->imp_op_ex);
        h.set("imp_tot_conc", guardada->imp_tot_conc);
        Comprobante comp(h);
        // Assigned directly instead of through agregar_item(), so the lines and per-rate amounts
        // keep their stored figures.
        comp.items = deTexto(guardada->lineas);
        comp.ivas = deTexto(guardada->alicuotas);
        return comp;
    }
    Comprobante comp(h);
    for (const Valor& item : registro.at("items").as_list()) {
        const Registro& i = item.as_record();
        // A null rate is passed on as no rate, which is not the same as a rate of 0; likewise a
        // null amount is passed as absent, not as zero. A missing umed becomes 7.
        const Valor& tasa = i.at("tasa_iva");
        const Valor importe = opcional(i, "importe");
        comp.agregar_item(korvent::textoPlano(i.at("descripcion")), korvent::realDe(i.at("cantidad")),
                          korvent::realDe(i.at("precio")),
                          tasa.is_null() ? std::nullopt : std::optional<double>(korvent::realDe(tasa)),
                          i.contains("umed") ? static_cast<int>(korvent::enteroDe(i.at("umed"))) : 7, i.at("codigo"),
                          korvent::realDe(i.at("bonificacion")),
                          importe.is_null() ? std::nullopt : std::optional<double>(korvent::realDe(importe)));
    }
    return comp;
}

// Turns a voucher into the row to store. cbte_nro must already be in the header, so emitir() sets
// it first. No CAE is written: the row stands for a request not yet answered, and
// confirmar_factura_electronica() receives the CAE later. Items and VAT amounts go as text so that
// a retry can send the same figures.
FacturaElectronica Facturar::fila(const Comprobante& comp, std::int64_t venta_num) const
{
    const Registro& h = comp.encabezado;
    FacturaElectronica f;
    f.venta_num = venta_num;
    f.entorno = QString::fromStdString(ENTORNO);
    f.tipo_cbte = korvent::enteroDe(h.at("tipo_cbte"));
    f.punto_vta = korvent::enteroDe(h.at("punto_vta"));
    f.cbte_nro = korvent::enteroDe(h.at("cbte_nro"));
    f.fecha_cbte = textoQ(h.at("fecha_cbte"));
    f.tipo_doc = korvent::enteroDe(h.at("tipo_doc"));
    f.nro_doc = korvent::enteroDe(h.at("nro_doc"));
    f.nombre_cliente = textoQ(h.at("nombre_cliente"));
    f.domicilio_cliente = textoQ(h.at("domicilio_cliente"));
    f.localidad_cliente = textoQ(h.at("localidad"));
    f.provincia = textoQ(h.at("provincia"));
    f.id_impositivo = textoQ(h.at("id_impositivo"));
    f.forma_pago = textoQ(h.at("forma_pago"));
    f.imp_total = h.at("imp_total").to_double();
    f.imp_neto = h.at("imp_neto").to_double();
    f.imp_iva = h.at("imp_iva").to_double();
    f.imp_op_ex = h.at("imp_op_ex").to_double();
    f.imp_tot_conc = h.at("imp_tot_conc").to_double();
    if (const Valor* condicion = h.find("condicion_iva_receptor_id"); condicion != nullptr && !condicion->is_null())
        f.condicion_iva_receptor_id = korvent::enteroDe(*condicion);
    f.lineas = comoTexto(comp.items);
    f.alicuotas = comoTexto(comp.ivas);
    return f;
}

// Takes one sale from its record to its PDF. A stored pending row is settled through
// resolverPendiente(); a new sale gets the number after the last authorised one, 42 after 41.
// Either way the header holds number, CAE and expiry by the time the PDF is drawn.
void Facturar::emitir(const Registro& registro, WSFEv1& wsfev1, FEPDF& fepdf)
{
    const std::int64_t venta = entero(registro, "n_venta");
    const std::optional<FacturaElectronica> guardada = mDb.factura_electronica(QString::fromStdString(ENTORNO), venta);
    // Repeats the check of facturar() because the state may have changed since: a sale listed
    // twice in one run is authorised on its first turn and refused here on the second.
    if (guardada && guardada->autorizada())
        fallar(ya_facturada(*guardada));

    Comprobante comp = comprobante(registro, guardada ? &*guardada : nullptr);
    if (guardada) {
        resolverPendiente(comp, *guardada, wsfev1);
    } else {
        comp.encabezado.set("cbte_nro", Comprobante::ultimo_autorizado(wsfev1, comp.encabezado.at("tipo_cbte"),
                                                                       comp.encabezado.at("punto_vta"))
                                            + 1);
        // The row must be stored before the request. If the connection drops after the authority
        // has accepted, this row is the local trace of the number, and the next attempt asks about
        // it instead of requesting another invoice.
        const qint64 id = mDb.registrar_factura_pendiente(fila(comp, venta));
        solicitar(comp, id, wsfev1);
    }
    std::cout << "Factura autorizada " << korvent::textoPlano(comp.encabezado.at("cbte_nro")) << " "
              << korvent::textoPlano(comp.encabezado.at("cae")) << std::endl;
    // Drawn after the row is confirmed, so a failure here leaves the invoice authorised; the sale
    // is then not added to mEmitidas, and its PDF can be made with rehacer_pdf().
    const std::string ruta = escribirPdf(comp, fepdf);
    std::cout << "PDF generado " << ruta << std::endl;
    const Registro& h = comp.encabezado;
    mEmitidas.push_back(FacturaEmitida{venta, korvent::enteroDe(h.at("tipo_cbte")),
                                       korvent::enteroDe(h.at("punto_vta")), korvent::enteroDe(h.at("cbte_nro")),
                                       textoQ(h.at("cae")), textoQ(h.at("fch_venc_cae")),
                                       QString::fromStdString(ruta)});
}

// Settles an invoice whose earlier attempt had no known outcome. If the service has it, the CAE is
// stored and nothing is requested. If it does not, but the number has been used, the run stops for
// the user to look into it. Otherwise the number is still unused and the invoice is requested
// again on the same row.
void Facturar::resolverPendiente(Comprobante& comp, const FacturaElectronica& pendiente, WSFEv1& wsfev1)
{
    comp.encabezado.set("cbte_nro", pendiente.cbte_nro);
    if (comp.consultar(wsfev1)) {
        mDb.confirmar_factura_electronica(pendiente.id, pendiente.cbte_nro, textoQ(comp.encabezado.at("cae")),
                                          textoQ(comp.encabezado.at("fch_venc_cae")));
        return;
    }
    const std::int64_t ultimo =
        Comprobante::ultimo_autorizado(wsfev1, comp.encabezado.at("tipo_cbte"), comp.encabezado.at("punto_vta"));
    // With 42 pending, a last number of 42 or more means 42 is taken and the run stops; 41 leaves
    // 42 as the next free number, kept as it is; 40 makes the next free number 41, so the row is
    // renumbered.
    if (ultimo >= pendiente.cbte_nro)
        fallar(u"La factura pendiente %1-%2 de la venta %3 no figura autorizada en AFIP con estos datos, y su "
               u"número ya fue usado. Revisá los comprobantes emitidos en AFIP antes de volver a facturar la venta"_s
                   .arg(pendiente.punto_vta, 5, 10, QChar(u'0'))
                   .arg(pendiente.cbte_nro, 8, 10, QChar(u'0'))
                   .arg(pendiente.venta_num));
    // Its number was never used: the invoice is asked for again, with the next free number and the
    // date of this attempt (the service takes none more than a few days old).
    if (ultimo + 1 != pendiente.cbte_nro) {
        // The row changes before the header and the request, so that an interruption leaves in the
        // store the number actually asked for. The date below follows the same order.
        mDb.renumerar_factura_pendiente(pendiente.id, ultimo + 1);
        comp.encabezado.set("cbte_nro", ultimo + 1);
    }
    const QString fecha = fechaDeEmision(comp.encabezado.at("tipo_cbte"), comp.encabezado.at("punto_vta"));
    if (fecha != pendiente.fecha_cbte) {
        mDb.fechar_factura_pendiente(pendiente.id, fecha);
        comp.encabezado.set("fecha_cbte", fecha.toStdString());
    }
    solicitar(comp, pendiente.id, wsfev1);
}

// Sends the voucher and brings its row into line with the answer: deleted on a refusal, confirmed
// on an authorisation. An exception from autorizar() that is not a FacturaRechazada passes through
// and leaves the row pending, because the outcome is then unknown.
void Facturar::solicitar(Comprobante& comp, qint64 id, WSFEv1& wsfev1)
{
    try {
        comp.autorizar(wsfev1);
    } catch (const FacturaRechazada&) {
        // Refused: nothing was authorised, so the row goes. Should the removal itself fail, the refusal
        // is still what the user must read (the store has printed its own failure); the row stays
        // pending and the next attempt settles it with the service.
        try {
            mDb.borrar_factura_pendiente(id);
        } catch (const DatabaseError&) {
        }
        throw;
    }
    const std::int64_t numero = korvent::enteroDe(comp.encabezado.at("cbte_nro"));
    const QString cae = textoQ(comp.encabezado.at("cae"));
    // The authority has already granted the CAE, so a failure here does not delete the row. It
    // stays pending with its number, and invoicing the sale again reaches resolverPendiente(),
    // which asks the service for that invoice and confirms it.
    try {
        mDb.confirmar_factura_electronica(id, numero, cae, textoQ(comp.encabezado.at("fch_venc_cae")));
    } catch (const DatabaseError& e) {
        fallar(u"AFIP autorizó la factura %1 (CAE %2), pero no se pudo guardar: %3. Volvé a facturar la venta "
               u"para completarla"_s.arg(numero)
                   .arg(cae, QString::fromUtf8(e.what())));
    }
}

std::string Facturar::escribirPdf(Comprobante& comp, FEPDF& fepdf) const
{
    if (homologacion())
        comp.encabezado.set("motivos_obs", "Ejemplo Sin validez fiscal");
    return comp.generar_pdf(fepdf, ruta_pdf(korvent::enteroDe(comp.encabezado.at("tipo_cbte")),
                                            korvent::enteroDe(comp.encabezado.at("punto_vta")),
                                            korvent::enteroDe(comp.encabezado.at("cbte_nro"))));
}

// Redraws the PDF of an authorised invoice from its row, with no login and no request. A sale with
// no row, or with one still pending, is refused.
std::string Facturar::rehacer_pdf(const Registro& registro)
{
    const std::int64_t venta = entero(registro, "n_venta");
    const std::optional<FacturaElectronica> guardada = mDb.factura_electronica(QString::fromStdString(ENTORNO), venta);
    if (!guardada || !guardada->autorizada())
        fallar(u"La venta %1 no tiene una factura electrónica autorizada"_s.arg(venta));
    Comprobante comp = comprobante(registro, &*guardada);
    // comprobante() leaves out the number and the authorisation, which in a normal run are filled
    // in while the invoice is issued; here they come from the row and must be set before
    // escribirPdf(), which forms the path from the number.
    comp.encabezado.set("cbte_nro", guardada->cbte_nro);
    comp.encabezado.set("resultado", "A");
    comp.encabezado.set("cae", guardada->cae.toStdString());
    comp.encabezado.set("fch_venc_cae", guardada->fch_venc_cae.toStdString());
    FEPDF fepdf;
    prepararPdf(fepdf);
    return escribirPdf(comp, fepdf);
}
