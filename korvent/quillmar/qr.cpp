// The QR code of the current invoice (GenerarQR), drawn by the QR module.
#include "korvent/pdf/modulos.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"
#include "korvent/vantrel/vantrel.h"

#include <cctype>
#include <filesystem>
#include <iostream>

namespace korvent::quillmar {

namespace {

// The issuer's tax number as a whole number: a number as it is, a text by its digits only.
Valor cuitDe(const Valor& cuit)
{
    if (cuit.is_number() && !cuit.is_bool())
        return cuit;
    std::string digitos;
    // Hyphens and blanks drop out, so a hyphenated number and a plain one give the same digits.
    for (const char c : textoDe(cuit))
        if (std::isdigit(static_cast<unsigned char>(c)) != 0)
            digitos += c;
    return Valor(digitos);
}

// YYYYMMDD as YYYY-MM-DD.
std::string fechaQr(const Valor& fecha)
{
    if (!fecha.is_text())
        throw TypeError("fecha_cbte debe ser un texto AAAAMMDD, no " + fecha.repr());
    const std::string& t = fecha.as_text();
    // substr() throws when it starts beyond the end; this gives an empty piece instead, so a text
    // of four characters comes out followed by two hyphens.
    const auto parte = [&t](std::size_t desde, std::size_t largo) {
        return desde < t.size() ? t.substr(desde, largo) : std::string();
    };
    return parte(0, 4) + "-" + parte(4, 2) + "-" + parte(6, 3);
}

} // namespace

std::string FEPDF::enlaceQr(const vantrel::Vantrel& qr) const
{
    // These three keys may be absent from the record and have defaults; the ones read with at()
    // have none. An empty tipo_cod_aut also falls back to TipoCodAut, while a currency that is
    // present is passed on as it stands.
    const Valor* moneda = factura.find("moneda_id");
    const Valor* ctz = factura.find("moneda_ctz");
    const Valor* tipoCodAut = factura.find("tipo_cod_aut");
    return qr.Enlace(1, fechaQr(factura.at("fecha_cbte")), cuitDe(CUIT), factura.at("punto_vta"),
                     factura.at("tipo_cbte"), factura.at("cbte_nro"), factura.at("imp_total"),
                     moneda != nullptr ? *moneda : Valor("PES"), ctz != nullptr ? *ctz : Valor(1),
                     factura.at("tipo_doc"), factura.at("nro_doc"),
                     tipoCodAut != nullptr && verdad(*tipoCodAut) ? *tipoCodAut : Valor(TipoCodAut), factura.at("cae"));
}

std::optional<std::string> FEPDF::GenerarQR()
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        vantrel::Vantrel qr;
        const std::string archivo = qr.CrearArchivo();
        // Noted before anything is drawn; the handler below relies on this path being the last
        // entry.
        mArchivosQr.push_back(archivo);
        if (DEBUG)
            std::cout << "Archivo: " << archivo << std::endl;
        try {
            std::string link = enlaceQr(qr);
            qr.EscribirImagen(link);
            // Set only after the image is written, so a failed attempt leaves the earlier value.
            archivo_qr = qr.Archivo;
            return link;
        } catch (...) {
            // An invoice without its QR leaves no empty image behind.
            std::error_code ec;
            // The error_code form does not throw, so a failed removal cannot replace the error
            // being handled.
            std::filesystem::remove(archivo, ec);
            mArchivosQr.pop_back();
            throw;
        }
    });
}

std::optional<FEPDF::CodigoQr> FEPDF::codigoQr()
{
    // A kept code is returned without entering the wrapper, so the record should be complete
    // before the first call.
    if (mCodigoQr)
        return mCodigoQr;
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        const vantrel::Vantrel qr;
        CodigoQr codigo;
        codigo.link = enlaceQr(qr);
        // Shared and const: copies of the result use one module matrix.
        codigo.modulos = std::make_shared<const pdf::Modulos>(qr.Simbolo(codigo.link));
        codigo.borde = qr.border;
        // Stored last, so after a failure the next call tries again.
        mCodigoQr = codigo;
        return codigo;
    });
}

} // namespace korvent::quillmar
