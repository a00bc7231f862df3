#pragma once

#include "korvent/quillmar/quillmar.h"

#include <string>

/// The sample invoice that the invoice printing tests and the invoice benchmark both print. Header
/// only and free of the test framework, so that the benchmarks can include it too.
namespace testkit {

/// The sample invoice's header: receipt B 00002-00000124 of 3 May 2024 for "María Ñandú", DNI
/// 12345678, 28.393,50 in all (23.465,70 net, 4.927,80 VAT), with its CAE due on 13 May 2024.
inline korvent::Registro cabeceraMuestra()
{
    return korvent::Registro{{"tipo_cbte", 6},
                             {"punto_vta", 2},
                             {"cbte_nro", 124},
                             {"fecha_cbte", "20240503"},
                             {"tipo_doc", 96},
                             {"nro_doc", "12345678"},
                             {"nombre_cliente", "María Ñandú"},
                             {"domicilio_cliente", "Belgrano 55"},
                             {"imp_total", 28393.5},
                             {"imp_neto", 23465.7},
                             {"imp_iva", 4927.8},
                             {"cae", "74123456789012"},
                             {"fch_venc_cae", "20240513"}};
}

/// Starts the sample invoice on @p f from @p cabecera, authorised (resultado "A"), with its 23 item
/// lines "P1" … "P23": one package of yerba mate each, 1.234,50 with 214,25 of VAT at 21%.
inline void cargarFacturaMuestra(korvent::quillmar::FEPDF& f, const korvent::Registro& cabecera = cabeceraMuestra())
{
    f.CrearFactura(cabecera);
    f.EstablecerParametro("resultado", "A");
    for (int i = 1; i <= 23; ++i)
        f.AgregarDetalleItem(1, "", "P" + std::to_string(i), "Yerba mate con palo, paquete de un kilogramo", 1, 7,
                             1234.5, 0, 5, 214.25, 1234.5, "");
}

} // namespace testkit
