#include "apoyo.h"

#include "testkit/workdir.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace apoyo {

std::string hoy()
{
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&t, &local);
    char texto[16];
    std::strftime(texto, sizeof texto, "%Y%m%d", &local);
    return texto;
}

void conectar(korvent::wsfev1::WSFEv1& ws, const fakes::FakeAfip& afip)
{
    ws.InstallDir = (testkit::workDir() / "korvent").string();
    if (!ws.Conectar("", afip.wsfeWsdl(), "", "", afip.caFile()))
        throw std::runtime_error("no se pudo conectar: " + ws.Excepcion);
    ws.SetParametros(CUIT, "TOKEN-DE-PRUEBA", "SIGN-DE-PRUEBA");
}

void crearFactura(korvent::wsfev1::WSFEv1& ws)
{
    ws.CrearFactura(1, 80, "30500010912", 1, 4002, 42, 42, 121.0, 0.0, 100.0, 21.0, 0.0, 0.0, hoy(), {}, {}, {}, "PES",
                    "1.0000", {}, {}, 1);
    ws.AgregarIva(5, 100.0, 21.0);
}

std::string respuestaCae(const std::string& resultado, const std::string& observaciones, const std::string& cae,
                         const std::string& errores)
{
    return "<FeCabResp><Cuit>20267565393</Cuit><PtoVta>4002</PtoVta><CbteTipo>1</CbteTipo><FchProceso>20261217103000"
           "</FchProceso><CantReg>1</CantReg><Resultado>"
           + resultado
           + "</Resultado><Reproceso>N</Reproceso></FeCabResp><FeDetResp><FECAEDetResponse><Concepto>1</Concepto>"
             "<DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>42</CbteDesde><CbteHasta>42</CbteHasta>"
             "<CbteFch>"
           + hoy() + "</CbteFch><Resultado>" + resultado + "</Resultado>"
           + (observaciones.empty() ? "" : "<Observaciones>" + observaciones + "</Observaciones>") + cae
           + (resultado == "A" ? "<CAEFchVto>20261227</CAEFchVto>" : "<CAEFchVto />")
           + "</FECAEDetResponse></FeDetResp>" + (errores.empty() ? "" : "<Errors>" + errores + "</Errors>");
}

std::string respuestaConsulta(const std::string& cae, const std::string& impTotal, const std::string& iva,
                              const std::string& emisionTipo)
{
    return "<ResultGet><Concepto>1</Concepto><DocTipo>80</DocTipo><DocNro>30500010912</DocNro><CbteDesde>42"
           "</CbteDesde><CbteHasta>42</CbteHasta><CbteFch>"
           + hoy() + "</CbteFch><ImpTotal>" + impTotal
           + "</ImpTotal><ImpTotConc>0</ImpTotConc><ImpNeto>100</ImpNeto><ImpOpEx>0</ImpOpEx><ImpTrib>0</ImpTrib>"
             "<ImpIVA>21</ImpIVA><FchServDesde /><FchServHasta /><FchVtoPago /><MonId>PES</MonId><MonCotiz>1"
             "</MonCotiz><CondicionIVAReceptorId>1</CondicionIVAReceptorId><Iva>"
           + iva + "</Iva><Resultado>A</Resultado><CodAutorizacion>" + cae + "</CodAutorizacion><EmisionTipo>"
           + emisionTipo
           + "</EmisionTipo><FchVto>20261227</FchVto><FchProceso>20261217103000</FchProceso><PtoVta>4002</PtoVta>"
             "<CbteTipo>1</CbteTipo></ResultGet>";
}

std::string err(int code, const std::string& msg)
{
    return "<Err><Code>" + std::to_string(code) + "</Code><Msg>" + msg + "</Msg></Err>";
}

std::string obs(int code, const std::string& msg)
{
    return "<Obs><Code>" + std::to_string(code) + "</Code><Msg>" + msg + "</Msg></Obs>";
}

bool contiene(const std::string& texto, const std::string& parte)
{
    return texto.find(parte) != std::string::npos;
}

} // namespace apoyo
