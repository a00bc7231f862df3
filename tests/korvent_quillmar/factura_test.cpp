// The renderer's invoice record: CrearFactura, the builders and the page data.
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/errores.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvent::Registro;
using korvent::Valor;
using korvent::quillmar::FEPDF;

// Returns the keys in the record's own order, so comparing the result checks the order of the
// fields as well as their presence.
std::vector<std::string> claves(const Registro& r)
{
    std::vector<std::string> out;
    for (const auto& [clave, valor] : r)
        out.push_back(clave);
    return out;
}

// Makes a complete item and then bends it for a test: extra adds or overwrites names, and sin
// takes one name out. The removal comes last, so it wins even over a name given in extra.
Registro item(std::initializer_list<Registro::Entrada> extra = {}, const char* sin = nullptr)
{
    // The twelve names an item must have. The amounts agree with each other: 2 x 10.0 = 20, 21% of
    // that is 4.2, and the total is 24.2.
    Registro r{{"u_mtx", 1},  {"cod_mtx", "779"}, {"codigo", "P1"},  {"ds", "Yerba"},
               {"qty", 2},    {"umed", 7},        {"precio", 10.0},  {"bonif", 0.0},
               {"iva_id", 5}, {"imp_iva", 4.2},   {"importe", 24.2}, {"despacho", ""}};
    for (const auto& [k, v] : extra)
        r.set(k, v);
    if (sin != nullptr)
        r.erase(sin);
    return r;
}

TEST(Renderer, StartsEmptyWithItsSettings)
{
    const FEPDF f;
    EXPECT_EQ(f.Version, "3.10c");
    EXPECT_EQ(f.Excepcion, "");
    EXPECT_EQ(f.Traceback, "");
    EXPECT_EQ(f.Locale, "Spanish_Argentina.1252");
    EXPECT_EQ(f.FmtCantidad, "0.2");
    EXPECT_EQ(f.FmtPrecio, "0.2");
    EXPECT_EQ(f.TipoCodAut, "E");
    // CUIT starts as an empty text, which is a different Valor from null.
    EXPECT_EQ(f.CUIT, Valor(""));
    EXPECT_TRUE(f.LanzarExcepciones);
    EXPECT_TRUE(f.factura.empty());
    EXPECT_TRUE(f.datos.empty());
    EXPECT_TRUE(f.elements().empty());
    // Tests that no path is held at all, not that the path is empty.
    EXPECT_FALSE(f.archivo_qr);
    EXPECT_EQ(f.InstallDir, korvent::quillmar::INSTALL_DIR);
    EXPECT_EQ(FEPDF::com.progid, "Quillmar");
    EXPECT_EQ(FEPDF::com.public_methods.back(), "GenerarQR");
}

TEST(CrearFactura, DefaultsInRecordOrder)
{
    FEPDF f;
    ASSERT_TRUE(f.CrearFactura());
    // Compares the whole list in order, so a field that is added, dropped or moved in the record
    // shows up here.
    EXPECT_EQ(claves(f.factura),
              (std::vector<std::string>{
                  "tipo_doc",      "nro_doc",        "tipo_cbte",         "punto_vta",    "cbte_nro",
                  "imp_total",     "imp_tot_conc",   "imp_neto",          "imp_iva",      "imp_trib",
                  "imp_op_ex",     "fecha_cbte",     "fecha_venc_pago",   "moneda_id",    "moneda_ctz",
                  "concepto",      "nombre_cliente", "domicilio_cliente", "pais_dst_cmp", "obs_comerciales",
                  "obs_generales", "id_impositivo",  "forma_pago",        "incoterms",    "cae",
                  "fecha_vto",     "motivos_obs",    "descuento",         "cbtes_asoc",   "tributos",
                  "ivas",          "permisos",       "detalles"}));
    const Registro& r = f.factura;
    EXPECT_EQ(r.at("tipo_doc"), Valor(80));
    EXPECT_EQ(r.at("tipo_cbte"), Valor(1));
    EXPECT_EQ(r.at("concepto"), Valor(1));
    EXPECT_EQ(r.at("moneda_id"), Valor("PES"));
    // The exchange rate defaults to a text, while the amounts below default to the number 0.0.
    EXPECT_EQ(r.at("moneda_ctz"), Valor("1.0000"));
    EXPECT_EQ(r.at("imp_total"), Valor(0.0));
    EXPECT_EQ(r.at("descuento"), Valor(0.0));
    EXPECT_EQ(r.at("nro_doc"), Valor(""));
    // The two kinds of nothing are kept apart: the destination country is null, but the document
    // number above is an empty text.
    EXPECT_TRUE(r.at("pais_dst_cmp").is_null());
    // The lists exist and are empty from the start, which is what lets the builders append without
    // creating them.
    for (const char* lista : {"cbtes_asoc", "tributos", "ivas", "permisos", "detalles"})
        EXPECT_EQ(r.at(lista), Valor::lista()) << lista;
}

TEST(CrearFactura, StoresGivenValuesAndIgnoresOthers)
{
    FEPDF f;
    // Mixes the ways a given name can be treated: kept, renamed, kept only when it has a value, or
    // accepted and dropped.
    ASSERT_TRUE(f.CrearFactura(Registro{{"fch_venc_cae", "20210805"},
                                        {"fecha_serv_desde", ""},
                                        {"fecha_serv_hasta", "20210805"},
                                        {"idioma_cbte", 1},
                                        {"cbt_desde", 5},
                                        {"imp_total", "121.00"},
                                        {"nombre_cliente", "Juan Pérez"}}));
    // The due date is given as fch_venc_cae but stored as fecha_vto, so readers of the record must
    // use the second name.
    EXPECT_EQ(f.factura.at("fecha_vto"), Valor("20210805"));
    EXPECT_FALSE(f.factura.contains("fch_venc_cae"));
    // A blank service date leaves no key at all. A filled one is appended after the default
    // fields, which is why fecha_serv_hasta is the last key.
    EXPECT_FALSE(f.factura.contains("fecha_serv_desde"));
    EXPECT_EQ(f.factura.at("fecha_serv_hasta"), Valor("20210805"));
    EXPECT_EQ(claves(f.factura).back(), "fecha_serv_hasta");
    // These names are accepted without an error, yet they leave no trace in the record.
    EXPECT_FALSE(f.factura.contains("idioma_cbte"));
    EXPECT_FALSE(f.factura.contains("cbt_desde"));
    EXPECT_EQ(f.factura.at("imp_total"), Valor("121.00")); // stored as given, converted by its readers
    EXPECT_EQ(f.factura.at("nombre_cliente"), Valor("Juan Pérez"));
}

TEST(CrearFactura, ANewRecordKeepsPageDataAndDropsTheOldOne)
{
    FEPDF f;
    f.CrearFactura();
    // Added without a page, so it gets the default "T" checked below; the next entry names its
    // page, "P".
    f.AgregarDato("leyenda", "Gracias por su compra");
    f.AgregarDato("logo", "x", "P");
    f.EstablecerParametro("localidad_cliente", "Rosario");
    f.AgregarIva(5, 100.0, 21.0);
    // A QR image belongs to one invoice, so the path must not survive into the next record.
    f.archivo_qr = "/tmp/qr.png";

    f.CrearFactura(Registro{{"cbte_nro", 24}});
    // Everything held in factura starts again, including the parameter and the tax line, while
    // datos lives outside the record and keeps both entries in order.
    EXPECT_EQ(f.factura.at("ivas"), Valor::lista());
    EXPECT_FALSE(f.factura.contains("localidad_cliente"));
    EXPECT_FALSE(f.archivo_qr);
    ASSERT_EQ(f.datos.size(), 2U);
    EXPECT_EQ(f.datos[0].campo, "leyenda");
    EXPECT_EQ(f.datos[0].pagina, "T");
    EXPECT_EQ(f.datos[1].pagina, "P");
}

TEST(Builders, AppendEntriesWithExactlyTheirKeys)
{
    FEPDF f;
    f.CrearFactura();
    // The given names change on the way in: tipo, pto_vta and nro become cbte_tipo, cbte_punto_vta
    // and cbte_nro. The names cuit and fecha are ignored.
    EXPECT_TRUE(f.AgregarCmpAsoc(Registro{{"tipo", 3}, {"pto_vta", 2}, {"nro", 15}, {"cuit", "x"}, {"fecha", "y"}}));
    // A tax may be given in part. The unknown name is ignored and desc, alic and importe get
    // defaults, unlike an item, which must have exactly its own names.
    EXPECT_TRUE(f.AgregarTributo(Registro{{"tributo_id", 99}, {"base_imp", 100.0}, {"otro", 1}}));
    EXPECT_TRUE(f.AgregarIva(5, 100.0, 21.0));
    EXPECT_TRUE(f.AgregarPermiso("X1", 203));
    EXPECT_TRUE(f.AgregarDetalleItem(item()));
    // The same builder with its values by position; the last one lands in dato_a.
    EXPECT_TRUE(f.AgregarDetalleItem(1, "", "P2", "Mate", 1, 7, 5.0, 0, 5, 1.05, 6.05, "", "a"));

    EXPECT_EQ(f.factura.at("cbtes_asoc"),
              Valor::lista({Registro{{"cbte_tipo", 3}, {"cbte_punto_vta", 2}, {"cbte_nro", 15}}}));
    EXPECT_EQ(
        f.factura.at("tributos"),
        Valor::lista({Registro{{"tributo_id", 99}, {"desc", ""}, {"base_imp", 100.0}, {"alic", 0}, {"importe", 0.0}}}));
    EXPECT_EQ(f.factura.at("ivas"), Valor::lista({Registro{{"iva_id", 5}, {"base_imp", 100.0}, {"importe", 21.0}}}));
    EXPECT_EQ(f.factura.at("permisos"), Valor::lista({Registro{{"id_permiso", "X1"}, {"dst_merc", 203}}}));
    const auto& detalles = f.factura.at("detalles").as_list();
    ASSERT_EQ(detalles.size(), 2U);
    // The twelve given names are followed by the five dato fields, so a stored item has seventeen
    // keys even when none of those five was passed.
    EXPECT_EQ(
        claves(detalles[0].as_record()),
        (std::vector<std::string>{"u_mtx", "cod_mtx", "codigo", "ds", "qty", "umed", "precio", "bonif", "iva_id",
                                  "imp_iva", "importe", "despacho", "dato_a", "dato_b", "dato_c", "dato_d", "dato_e"}));
    // A dato field that was not given is present but null, so it can be read without asking first
    // whether the key exists.
    EXPECT_TRUE(detalles[0].at("dato_a").is_null());
    EXPECT_EQ(detalles[1].at("dato_a"), Valor("a"));
}

TEST(Builders, ItemWithAForeignOrMissingNameIsRefusedAndNothingAdded)
{
    FEPDF f;
    f.CrearFactura();
    f.AgregarDetalleItem(item());
    // One name too many, then one too few. Both are refused before the list is touched, so the
    // count stays at the single good item.
    EXPECT_THROW(f.AgregarDetalleItem(item({{"tasa_iva", 21}})), korvent::TypeError);
    EXPECT_THROW(f.AgregarDetalleItem(item({}, "despacho")), korvent::TypeError);
    EXPECT_EQ(f.factura.at("detalles").size(), 1U);
    // The record form of a permit is just as strict: dst_merc is missing.
    EXPECT_THROW(f.AgregarPermiso(Registro{{"id_permiso", "X1"}}), korvent::TypeError);
}

// The builders append to lists that CrearFactura creates, so without a record the key is not
// found. The exception goes straight to the caller; Excepcion and Traceback are not filled in, as
// they are by a failed CargarFormato.
TEST(Builders, BeforeCrearFacturaFailWithoutTouchingTheErrorAttributes)
{
    FEPDF f;
    EXPECT_THROW(f.AgregarIva(5, 100.0, 21.0), korvent::KeyError);
    EXPECT_THROW(f.AgregarDetalleItem(item()), korvent::KeyError);
    EXPECT_THROW(f.AgregarTributo(), korvent::KeyError);
    EXPECT_THROW(f.AgregarCmpAsoc(), korvent::KeyError);
    EXPECT_THROW(f.AgregarPermiso("X", 1), korvent::KeyError);
    EXPECT_EQ(f.Excepcion, "");
    EXPECT_EQ(f.Traceback, "");
    // Values set before the record is started are lost with it.
    f.EstablecerParametro("telefono_cliente", "555");
    // Replaces the record with a new one instead of filling in the existing one.
    f.CrearFactura();
    EXPECT_FALSE(f.factura.contains("telefono_cliente"));
}

} // namespace
