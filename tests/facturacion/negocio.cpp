/*
 * Prepares the surroundings of an invoicing test and builds the XML the fake tax service answers
 * with. Environment variables lead the program to the fake, the shop's data and credentials are
 * stored, and one sale is recorded whose number then goes into the invoice record. The fixed texts
 * agree with that sale: 2 units at 121 make 242, which is 200 net plus 42 of VAT at 21 %. One
 * reply is instead derived from the request itself, for tests with other figures.
 */
#include "negocio.h"

#include "data/conexion.h"
#include "invoice/credenciales.h"
#include "korvent_wsaa/apoyo.h"
#include "testkit/workdir.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>

using namespace Qt::StringLiterals;

namespace negocio {

// The variables belong to the whole process, so the object has to outlive every call that should
// reach the fake. Its destructor unsets them and does not bring back earlier values.
Direcciones::Direcciones(const fakes::FakeAfip& afip)
{
    qputenv("BRANTEL_AFIP_WSAA", QByteArray::fromStdString(afip.wsaaWsdl()));
    qputenv("BRANTEL_AFIP_WSFEV1", QByteArray::fromStdString(afip.wsfeWsdl()));
    qputenv("BRANTEL_AFIP_CACERT", QByteArray::fromStdString(afip.caFile()));
}

Direcciones::~Direcciones()
{
    qunsetenv("BRANTEL_AFIP_WSAA");
    qunsetenv("BRANTEL_AFIP_WSFEV1");
    qunsetenv("BRANTEL_AFIP_CACERT");
}

void preparar(const QString& entorno, const QVariant& puntoVenta)
{
    Database db;
    db.verificar();
    // A failed ASSERT returns from this function only: the credentials are then not stored, and
    // the calling test goes on unless it checks for the failure itself.
    ASSERT_FALSE(db.update_config({u"Almacén Ñandú"_s, u"Ñandú SRL"_s, u"San Martín 123"_s, u"ventas@nandu.com.ar"_s,
                                   u"0351-4445566"_s, u"Responsable Inscripto"_s, kCuit, u"IIBB-280"_s, 1, 0, u""_s,
                                   u"Kiosco Ñandú"_s, u"$"_s, u"Español"_s, u"2019-03-01"_s, entorno, puntoVenta}));
    const auto [crt, key] = apoyo::escribirCredenciales(testkit::workDir() / "descargas");
    credenciales::guardar_certificado(QString::fromStdString(crt));
    credenciales::guardar_clave(QString::fromStdString(key));
}

qint64 venta()
{
    const VentaRegistrada v = Database().new_sell({{u"tipo"_s, u"Precio Minorista"_s},
                                                   {u"metodo_pago"_s, u"Efectivo"_s},
                                                   {u"subtotal"_s, 242.0},
                                                   {u"descuento"_s, 0.0},
                                                   {u"recargo"_s, 0.0},
                                                   {u"total"_s, 242.0}},
                                                  {{u"A1"_s, u"Alfajor"_s, u"121"_s, u"2"_s}});
    // EXPECT rather than ASSERT, which cannot be used in a function returning a value; the number
    // is therefore returned even when the sale failed.
    EXPECT_FALSE(v.error) << v.mensaje.toStdString();
    return v.n_venta;
}

// Describes the same sale as venta(), so the amounts match when given its number. The rate in
// tasas is keyed by the line's article code, "A1", and the date is fixed, whereas the replies use
// today's by default.
korvent::Registro registro(qint64 n_venta)
{
    VentaAFacturar v;
    v.n_venta = n_venta;
    v.fecha = u"20261217"_s;
    v.tipo_cbte = 6;
    v.tasa_tipo = 21.0;
    v.nombre_cliente = u"Juan Pérez"_s;
    v.domicilio_cliente = u"Belgrano 45"_s;
    v.localidad_cliente = u"Córdoba"_s;
    v.provincia = u"Córdoba"_s;
    v.lineas = {{u"A1"_s, u"Alfajor"_s, 121.0, 2.0}};
    v.tasas = {{u"A1"_s, 21.0}};
    v.condicion_iva_receptor_id = 5;
    v.total = 242.0;
    v.forma_pago = u"Efectivo"_s;
    return registro_factura(v);
}

std::string hoy()
{
    return QDate::currentDate().toString(u"yyyyMMdd"_s).toStdString();
}

// The reply covers a single invoice, so its number is both ends of the range. The cae argument is
// inserted as it comes, between two elements, so it must bring its own tags; only result "A"
// carries an expiry date.
std::string respuestaCae(long long numero, const std::string& resultado, const std::string& cae)
{
    const std::string n = std::to_string(numero);
    return "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>3</PtoVta><CbteTipo>6</CbteTipo><FchProceso>20261217103000"
           "</FchProceso><CantReg>1</CantReg><Resultado>"
           + resultado
           + "</Resultado><Reproceso>N</Reproceso></FeCabResp><FeDetResp><FECAEDetResponse><Concepto>1</Concepto>"
             "<DocTipo>99</DocTipo><DocNro>0</DocNro><CbteDesde>"
           + n + "</CbteDesde><CbteHasta>" + n + "</CbteHasta><CbteFch>" + hoy() + "</CbteFch><Resultado>" + resultado
           + "</Resultado>" + cae + (resultado == "A" ? "<CAEFchVto>20261227</CAEFchVto>" : "<CAEFchVto />")
           + "</FECAEDetResponse></FeDetResp>";
}

// Here cae is the bare code, since the tags are written around it. An empty fecha stands for
// today.
std::string respuestaConsulta(long long numero, const std::string& cae, const std::string& fecha)
{
    const std::string n = std::to_string(numero);
    return "<ResultGet><Concepto>1</Concepto><DocTipo>99</DocTipo><DocNro>0</DocNro><CbteDesde>" + n
           + "</CbteDesde><CbteHasta>" + n + "</CbteHasta><CbteFch>" + (fecha.empty() ? hoy() : fecha)
           + "</CbteFch><ImpTotal>242</ImpTotal><ImpTotConc>0</ImpTotConc><ImpNeto>200"
             "</ImpNeto><ImpOpEx>0</ImpOpEx><ImpTrib>0</ImpTrib><ImpIVA>42</ImpIVA><FchServDesde /><FchServHasta />"
             "<FchVtoPago /><MonId>PES</MonId><MonCotiz>1</MonCotiz><CondicionIVAReceptorId>5</CondicionIVAReceptorId>"
             "<Iva><AlicIva><Id>5</Id><BaseImp>200</BaseImp>"
             "<Importe>42</Importe></AlicIva></Iva><Resultado>A</Resultado><CodAutorizacion>"
           + cae
           + "</CodAutorizacion><EmisionTipo>CAE</EmisionTipo><FchVto>20261227</FchVto><FchProceso>20261217103000"
             "</FchProceso><PtoVta>3</PtoVta><CbteTipo>6</CbteTipo></ResultGet>";
}

namespace {

/// The text inside the first element @p nombre of @p xml (no prefix, no attributes); empty and a
/// failed test when there is none.
std::string dentro(const std::string& xml, const std::string& nombre)
{
    const std::string abre = "<" + nombre + ">";
    const std::string cierra = "</" + nombre + ">";
    const auto desde = xml.find(abre);
    // Searching from the opening tag skips any earlier closing one, and a missing opening tag
    // passes npos on, so the single check below covers both cases.
    const auto hasta = desde == std::string::npos ? desde : xml.find(cierra, desde);
    if (hasta == std::string::npos) {
        ADD_FAILURE() << "no <" << nombre << "> in " << xml;
        return {};
    }
    // For "<PtoVta>3</PtoVta>" the opening tag is at 0 with 8 characters and the closing one at 9,
    // which leaves one character, "3".
    return xml.substr(desde + abre.size(), hasta - desde - abre.size());
}

} // namespace

// Answers as if the service had kept the invoice requested: the detail is copied whole, so its
// numbers and amounts are those sent, while point of sale and type come from the request's header.
std::string respuestaConsultaDe(const std::string& pedido, const std::string& cae)
{
    const std::string cabecera = dentro(pedido, "FeCabReq");
    const std::string detalle = dentro(pedido, "FECAEDetRequest");
    const QDate emitida = QDate::fromString(QString::fromStdString(dentro(detalle, "CbteFch")), u"yyyyMMdd"_s);
    // Both dates follow the invoice's own: 20261217 expires on 20261227 and was processed at
    // 20261217103000. An unreadable date leaves them without a day, as an invalid QDate prints as
    // empty text.
    return "<ResultGet>" + detalle + "<Resultado>A</Resultado><CodAutorizacion>" + cae
           + "</CodAutorizacion><EmisionTipo>CAE</EmisionTipo><FchVto>"
           + emitida.addDays(10).toString(u"yyyyMMdd"_s).toStdString() + "</FchVto><FchProceso>"
           + emitida.toString(u"yyyyMMdd"_s).toStdString() + "103000</FchProceso><PtoVta>" + dentro(cabecera, "PtoVta")
           + "</PtoVta><CbteTipo>" + dentro(cabecera, "CbteTipo") + "</CbteTipo></ResultGet>";
}

// Point of sale 3 and type 6 are the ones the fixed replies above carry, so the three describe the
// same series.
std::string ultimo(long long numero)
{
    return "<PtoVta>3</PtoVta><CbteTipo>6</CbteTipo><CbteNro>" + std::to_string(numero) + "</CbteNro>";
}

} // namespace negocio
