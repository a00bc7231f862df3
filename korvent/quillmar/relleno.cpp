// Filling the invoice template (ProcesarPlantilla): the printable line list, the sheets of every
// copy with their header, customer and item fields, the totals and VAT of the last sheet, the
// authorisation fields of every sheet, and the error sheet of a filling that fails.
#include "korvent/pdf/plantilla.h"
#include "korvent/quillmar/quillmar.h"
#include "korvent/utils/capturar.h"
#include "korvent/utils/conversion.h"
#include "korvent/utils/errores.h"
#include "korvent/utils/numtext.h"
#include "korvent/utils/temporal.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvent::quillmar {

namespace {

// Width reference for the line list: item descriptions and appended text blocks are split to this
// element's width, so one part takes one description row.
const std::string kVarios = "Item.Descripcion01";

// --- Small helpers ---------------------------------------------------------------------------

std::string reemplazar(std::string texto, std::string_view viejo, std::string_view nuevo)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. The searched text must not be empty: it would match at each new
    // position and the loop would not end.
    for (auto p = texto.find(viejo); p != std::string::npos; p = texto.find(viejo, p + nuevo.size()))
        texto.replace(p, viejo.size(), nuevo);
    return texto;
}

// A description or remark as it prints: NUL characters gone, "<br/>" as a line break.
std::string limpio(std::string texto)
{
    std::erase(texto, '\0');
    return reemplazar(std::move(texto), "<br/>", "\n");
}

// Two is a minimum width, not a limit: 1 gives "01", 12 gives "12" and 100 gives "100".
std::string dosDigitos(std::int64_t n)
{
    std::array<char, 24> buf{};
    std::snprintf(buf.data(), buf.size(), "%02lld", static_cast<long long>(n));
    return buf.data();
}

// Pads on the left with zeros up to the given width and leaves longer numbers whole: 50000 in 6
// gives "050000". Both decimalDe() and the barcode depend on the kept leading zeros.
std::string conCeros(std::int64_t n, int ancho)
{
    std::array<char, 32> buf{};
    std::snprintf(buf.data(), buf.size(), "%0*lld", ancho, static_cast<long long>(n));
    return buf.data();
}

// Compares the whole text, so an empty letter or a longer text such as "AB" matches nothing in a
// list of single letters.
bool esUno(const std::string& letra, std::initializer_list<const char*> letras)
{
    for (const char* l : letras)
        if (letra == l)
            return true;
    return false;
}

// Whether an entry's key is present with a value (an empty text or a zero counts as one).
const Valor* conValor(const Registro& r, std::string_view clave)
{
    // An absent key and a null value both come back as nullptr, so a caller needs a single test.
    // The pointer leads into the record and is good only while that record stays unchanged.
    const Valor* v = r.find(clave);
    return v != nullptr && !v->is_null() ? v : nullptr;
}

// A record value that may be absent (no value then).
Valor opcional(const Registro& r, std::string_view clave)
{
    // Returns a copy, so the result stays usable when the record is changed afterwards.
    const Valor* v = r.find(clave);
    return v != nullptr ? *v : Valor();
}

/// @brief An amount in exact micro-units: the value read as a real, written with six decimals
/// and read back, so every amount enters a sum rounded to six decimals.
std::int64_t micros(const Valor& v)
{
    const double d = realDe(v);
    // The limit keeps the scaled number inside 64 bits: 9.0e12 times 1000000 is 9.0e18, below the
    // largest int64 of about 9.22e18. NaN and infinities are refused here too, as they have no
    // digits to read back.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e12)
        throw ValueError("importe fuera de rango: " + v.repr());
    const std::string t = fixed(d, 6);
    // The sign is taken off the text and applied at the end, because the whole part alone can lose
    // it: "-0.500000" splits into 0 and 500000 and becomes -500000.
    const bool negativo = t.front() == '-';
    const auto punto = t.find('.');
    const std::int64_t entero = std::stoll(t.substr(negativo ? 1 : 0, punto - (negativo ? 1 : 0)));
    const std::int64_t fraccion = std::stoll(t.substr(punto + 1));
    return (negativo ? -1 : 1) * (entero * 1000000 + fraccion);
}

// Micro-units as an exact decimal with six places ("100.000000").
Valor decimalDe(std::int64_t micro)
{
    const bool negativo = micro < 0;
    // Adding one before negating and again afterwards avoids overflow on the smallest int64, which
    // has no positive counterpart. For -1500000 it goes through 1499999 to 1500000.
    const std::uint64_t a = negativo ? static_cast<std::uint64_t>(-(micro + 1)) + 1 : static_cast<std::uint64_t>(micro);
    // The fraction must be padded to six digits: 1050000 gives "1" and 50000, which has to print
    // as "1.050000" and not as "1.50000".
    return Valor(Decimal((negativo ? "-" : "") + std::to_string(a / 1000000) + "."
                         + conCeros(static_cast<std::int64_t>(a % 1000000), 6)));
}

// The number a price, amount or discount stands for: no value, zero and "" are 0.
double numeroDe(const Valor& v)
{
    // The empty text is caught before the conversion, so an amount left blank counts as zero and
    // does not have to be readable as a number.
    if (v.is_null() || (v.is_text() && v.as_text().empty()))
        return 0;
    return realDe(v);
}

// The rate of a VAT code as the element suffix: a plain decimal without trailing zeros ("10.5", "21").
std::string sufijo(double tasa)
{
    // Cutting zeros stops at the decimal point, so zeros of the whole part survive: 10 goes from
    // "10.000000" to "10." and then "10". The result is part of element names such as "IVA21" or
    // "NETO10.5", so its form must match the template.
    std::string t = fixed(tasa, 6);
    while (t.back() == '0')
        t.pop_back();
    if (t.back() == '.')
        t.pop_back();
    return t;
}

// The whole number of a value read through its text form (80 from "80" or 80; 80.0 fails).
std::int64_t enteroDeTexto(const Valor& v)
{
    return enteroDe(Valor(textoDe(v)));
}

// A country code's name, or the code itself (texts are never codes).
Valor pais(const Valor& codigo)
{
    // Only a whole number that is not a boolean is looked up. The check for a fraction comes
    // before the cast to int, so 200.5 is returned as it is and not as the name of country 200.
    if (codigo.is_number() && !codigo.is_bool() && std::trunc(codigo.to_double()) == codigo.to_double()) {
        const auto it = FEPDF::paises.find(static_cast<int>(codigo.to_double()));
        if (it != FEPDF::paises.end())
            return Valor(it->second);
    }
    return codigo;
}

// Checks the type and hands back the same object, not a copy. The argument must therefore outlive
// the loop over its elements, which is why callers pass a record field or a named local value.
const Valor& lista(const Valor& v, const char* clave)
{
    if (!v.is_list())
        throw TypeError(std::string(clave) + " debe ser una lista, no " + v.repr());
    return v;
}

// As with lista(), the reference points into the argument; the caller keeps that value alive while
// it reads the record.
const Registro& registro(const Valor& v)
{
    if (!v.is_record())
        throw TypeError("se esperaba un registro y no " + v.repr());
    return v.as_record();
}

/// The filling of one call: what the preparation works out, then the sheets.
class Relleno
{
public:
    // The preparation runs in the constructor, so bad arguments or bad items throw before llenar()
    // adds the first page. The page data is copied, and the marks added for this call do not pile
    // up in the renderer.
    Relleno(FEPDF& renderer, pdf::Plantilla& plantilla, const Valor& num_copias, const Valor& lineas_max,
            std::string qty_pos)
        : f(renderer), t(plantilla), mQtyPos(std::move(qty_pos)), mDatos(renderer.datos)
    {
        preparar(num_copias, lineas_max);
    }

    // Prints the sheets of one copy in a row before the next copy starts. The prepared line list
    // is reused for each copy, and zero copies print nothing.
    void llenar()
    {
        for (std::int64_t copia = 1; copia <= mCopias; ++copia) {
            for (std::int64_t hoja = 1; hoja <= mHojas; ++hoja) {
                hojaYCopia(copia, hoja);
                // The order of these steps is the order of precedence: page data first, then the
                // raw invoice values, then the formatted fields. A page field named like an
                // invoice key is replaced by the invoice value, and the later steps replace raw
                // amounts and dates with printed forms or blanks.
                datosDePagina(hoja);
                for (const auto& [clave, valor] : Registro(f.factura))
                    t.set(clave, valor);
                cabecera();
                cliente();
                monedaEIncoterms();
                const std::int64_t subtotal = items(hoja);
                // Only the last sheet of a copy carries the invoice totals. The earlier ones print
                // the running subtotal that items() has just returned.
                if (hoja == mHojas)
                    cierreUltima();
                else
                    cierreAnterior(subtotal);
                deCadaHoja();
            }
        }
    }

private:
    // --- Preparation ------------------------------------------------------------------------

    void preparar(const Valor& num_copias, const Valor& lineas_max)
    {
        mCopias = aEntero(num_copias, "num_copias");
        // A real or decimal maximum is accepted provisionally and cut to a whole number. It is
        // refused further down once the line list turns out not to be empty, so 25.0 passes for an
        // invoice without lines and fails for one with lines.
        const bool maxReal = lineas_max.is_real() || lineas_max.is_decimal();
        mLineasMax =
            maxReal ? static_cast<std::int64_t>(std::trunc(lineas_max.to_double())) : aEntero(lineas_max, "lineas_max");
        const Registro& r = f.factura;
        const Comprobante c = f.fmt_fact(r.at("tipo_cbte"), r.at("punto_vta"), r.at("cbte_nro"));
        mTipo = c.tipo;
        mLetra = c.letra;
        mNumero = c.numero;
        // Stored in the invoice record itself, so llenar() hands it to the template with the other
        // keys and it stays there after this call.
        f.factura.set("_fmt_fact", Valor::lista({c.tipo, c.letra, c.numero}));
        const Valor& tipo = r.at("tipo_cbte");
        // Only numeric codes 19, 20 and 21 get the export wording; a text "19" or a boolean does
        // not.
        const bool exportacion = tipo.is_number() && !tipo.is_bool()
                                 && (tipo.to_double() == 19 || tipo.to_double() == 20 || tipo.to_double() == 21);
        mTipoEx = exportacion ? Valor(textoDe(mTipo) + " de Exportación") : mTipo;

        // The calls from here to the associated vouchers append to one line list, so their order
        // is the printed order: items, general remarks, commercial remarks, permits, associated
        // vouchers.
        lineasDeItems();
        // The record is changed in place, because these remarks are also read later for the
        // customer fields and for the split remark elements of each sheet.
        for (const char* clave : {"obs_generales", "obs_comerciales"})
            if (const Valor* v = f.factura.find(clave);
                v != nullptr && v->is_text() && v->as_text().find("<br/>") != std::string::npos)
                f.factura.set(clave, reemplazar(v->as_text(), "<br/>", "\n"));
        bloque("obs_generales", "\n<U>Observaciones:</U>\n\n", {"obs", "ObservacionesGenerales1"});
        bloque("obs_comerciales", "\n<U>Observaciones Comerciales:</U>\n\n",
               {"obs_comerciales", "ObservacionesComerciales1"});
        permisos();
        comprobantesAsociados();

        // Counted after the text blocks were appended, since their lines take up rows and can add
        // a sheet.
        const auto lineas = static_cast<std::int64_t>(mItems.size());
        if (maxReal && lineas > 0)
            throw TypeError("lineas_max debe ser un número entero, no " + lineas_max.repr());
        mHojas = 1;
        if (mLineasMax > 0) {
            // A maximum of 1 leaves zero rows for each sheet, so it is refused before the
            // division.
            if (mLineasMax == 1)
                throw Error("ZeroDivisionError", "integer division or modulo by zero");
            // Each sheet takes one line less than the maximum, rounded up to whole sheets. With a
            // maximum of 25 and 50 lines, 50 / 24 is 2 with 2 left over, which makes 3 sheets. An
            // empty list still gets one sheet.
            mHojas = lineas / (mLineasMax - 1) + (lineas % (mLineasMax - 1) != 0 ? 1 : 0);
            if (mHojas == 0)
                mHojas = 1;
        }
        // The "T" is neither "P" nor "U", so datosDePagina() puts this mark on each sheet.
        if (HOMO)
            mDatos.push_back(Dato{"homo", "HOMOLOGACIÓN", "T"});
        motivos();
        // A copy number outside this table is titled by its number, so the fourth copy reads
        // "Adicional 4".
        mCopiasNombres = {{1, "Original"}, {2, "Duplicado"}, {3, "Triplicado"}};
    }

    static std::int64_t aEntero(const Valor& v, const char* nombre)
    {
        // Refused by type and not by value: 2.0 fails as well, although it is whole.
        if (v.is_real() || v.is_decimal())
            throw TypeError(std::string(nombre) + " debe ser un número entero, no " + v.repr());
        return enteroDe(v);
    }

    // Price and amount start without a value, so continuation rows and text blocks print none and
    // add nothing to the running subtotal. lineasDeItems() fills them in on the last row of an
    // item.
    Registro linea(Valor codigo, std::string ds, Valor qty, Valor umed) const
    {
        return Registro{{"codigo", std::move(codigo)}, {"ds", std::move(ds)}, {"qty", std::move(qty)},
                        {"umed", std::move(umed)},     {"precio", Valor()},   {"importe", Valor()}};
    }

    // Turns each item into one row per line of its description. The first row carries the code and
    // the unit, the last one the price, amount, discount and VAT data, so an item that crosses a
    // sheet break enters the subtotal on the sheet where it ends.
    void lineasDeItems()
    {
        for (const Valor& v : lista(f.factura.at("detalles"), "detalles").as_list()) {
            const Registro& it = registro(v);
            // A quantity counts when it says something: 0, "" and no value do not, the text "0" does.
            Valor qty = mQtyPos == "izq" && verdad(it.at("qty")) ? it.at("qty") : Valor();
            Valor umed = it.at("umed");
            // A unit given as text, such as "7", becomes the number 7, which the unit table is
            // keyed by. No value and the empty text stay as they are and count as no unit.
            if (!umed.is_null() && !(umed.is_text() && umed.as_text().empty()))
                umed = Valor(enteroDe(umed));
            const bool conUnidad = verdad(umed);
            const Valor& ds = it.at("ds");
            if (!ds.is_null() && !ds.is_text())
                throw TypeError("la descripción de un ítem debe ser un texto, no " + ds.repr());
            const std::string descripcion = ds.is_null() ? std::string() : limpio(ds.as_text());
            if (DEBUG)
                std::cout << "dividiendo " << descripcion << std::endl;
            Valor codigo = it.at("codigo");
            const std::vector<std::string> partes = t.split_multicell(descripcion, kVarios);
            for (std::size_t n = 0; n < partes.size(); ++n) {
                if (DEBUG)
                    std::cout << "multicell " << partes[n] << std::endl;
                // Code, left-hand quantity and unit belong to the first part; code and quantity
                // are cleared right after it so that the following parts do not repeat them.
                mItems.push_back(linea(codigo, partes[n], qty, n == 0 ? umed : Valor()));
                codigo = Valor();
                qty = Valor();
            }
            // The last row of this item, which relies on split_multicell() giving at least one
            // part, even for an empty description.
            Registro& ultima = mItems.back();
            // A zero price, amount or discount is dropped for an item without a unit, so plain
            // text items print no "0.00". With a unit set, the zero is kept and prints.
            const auto siCuenta = [&](const char* clave) {
                const Valor& valor = it.at(clave);
                return numeroDe(valor) != 0 || conUnidad ? valor : Valor();
            };
            ultima.set("importe", siCuenta("importe"));
            ultima.set("despacho", opcional(it, "despacho"));
            ultima.set("precio", siCuenta("precio"));
            // A one-line item shows its quantity whatever the position asked for. With two or more
            // lines, "der" puts it on the last row, while "izq" has already put it on the first
            // and this row gets none.
            const bool qtyAlFinal = partes.size() == 1 || mQtyPos == "der";
            ultima.set("qty", qtyAlFinal && verdad(it.at("qty")) ? it.at("qty") : Valor());
            ultima.set("bonif", siCuenta("bonif"));
            for (const char* clave :
                 {"iva_id", "imp_iva", "dato_a", "dato_b", "dato_c", "dato_d", "dato_e", "u_mtx", "cod_mtx"})
                ultima.set(clave, opcional(it, clave));
        }
    }

    // Plain lines of a text block appended to the line list.
    void lineasDeBloque(const std::string& texto)
    {
        // These rows lack the keys that item rows gain later, such as "iva_id", so readers of the
        // list must look those up with find() or conValor() and not with at().
        for (std::string& parte : t.split_multicell(texto, kVarios))
            mItems.push_back(linea(Valor(), std::move(parte), Valor(), Valor()));
    }

    // Adds a remark to the line list unless the template has an element of its own for it, in
    // which case the text prints there and not twice. The type is checked last, so a value that is
    // not text fails only when it would really be printed as lines.
    void bloque(const char* clave, const char* titulo, std::initializer_list<const char*> propios)
    {
        const Valor texto = opcional(f.factura, clave);
        if (!verdad(texto))
            return;
        for (const char* propio : propios)
            if (t.has_key(propio))
                return;
        if (!texto.is_text())
            throw TypeError(std::string(clave) + " debe ser un texto, no " + texto.repr());
        lineasDeBloque(titulo + limpio(texto.as_text()));
    }

    static std::string unir(const std::vector<std::string>& textos, const char* separador)
    {
        std::string out;
        for (std::size_t i = 0; i < textos.size(); ++i)
            out += (i == 0 ? "" : separador) + textos[i];
        return out;
    }

    // Permits reach the sheet by one of two routes. A template with numbered permit elements gets
    // them as page data, permiso.id1 and permiso.delivery1 for the first permit; a template
    // without those and without a "permisos" element gets them as extra lines. The joined text for
    // "permisos_ds" is built in either case.
    void permisos()
    {
        // Held in a local variable because the loop below walks references into it.
        const Valor registrados = opcional(f.factura, "permisos");
        std::vector<std::pair<Valor, Valor>> permisos;
        if (!registrados.is_null())
            for (const Valor& v : lista(registrados, "permisos").as_list()) {
                const Registro& p = registro(v);
                permisos.emplace_back(p.at("id_permiso"), pais(p.at("dst_merc")));
                mPermisos.push_back("Codigo de Despacho " + textoDe(permisos.back().first)
                                    + " - Destino de la mercadería: " + textoDe(permisos.back().second));
            }
        if (t.has_key("permiso.id1") && t.has_key("permiso.delivery1")) {
            for (std::size_t n = 0; n < permisos.size(); ++n) {
                mDatos.push_back(Dato{"permiso.id" + std::to_string(n + 1), permisos[n].first, "T"});
                mDatos.push_back(Dato{"permiso.delivery" + std::to_string(n + 1), permisos[n].second, "T"});
            }
        } else if (!t.has_key("permisos") && !mPermisos.empty()) {
            lineasDeBloque("\n<U>Permisos de Embarque:</U>\n\n" + unir(mPermisos, "\n"));
        }
        mPermisosDs = unir(mPermisos, ", ");
    }

    // Works like permisos(): the vouchers become extra lines only if the template has no
    // "cmps_asoc" element, and the comma-joined text is kept for each sheet.
    void comprobantesAsociados()
    {
        const Valor registrados = opcional(f.factura, "cbtes_asoc");
        if (!registrados.is_null())
            for (const Valor& v : lista(registrados, "cbtes_asoc").as_list()) {
                const Registro& c = registro(v);
                const Comprobante asoc = f.fmt_fact(c.at("cbte_tipo"), c.at("cbte_punto_vta"), c.at("cbte_nro"));
                mCmpsAsoc.push_back(textoDe(asoc.tipo) + " " + asoc.letra + " " + asoc.numero);
            }
        if (!t.has_key("cmps_asoc") && !mCmpsAsoc.empty())
            lineasDeBloque("\n<U>Comprobantes Asociados:</U>\n\n" + unir(mCmpsAsoc, "\n"));
        mCmpsAsocDs = unir(mCmpsAsoc, ", ");
    }

    // Needs the letter that preparar() works out first, because letters A and M also get the VAT
    // credit notice.
    void motivos()
    {
        const Valor m = opcional(f.factura, "motivos_obs");
        // The text "00" counts as no reasons. The long introduction is added only where the
        // template has no label of its own for them.
        if (verdad(m) && !(m.is_text() && m.as_text() == "00"))
            mMotivos =
                t.has_key("motivos_ds.L") ? textoDe(m) : "Irregularidades observadas por AFIP (F136): " + textoDe(m);
        else
            mMotivos = HOMO ? "Ejemplo Sin validez fiscal - Homologación - Testing" : "";
        if (esUno(mLetra, {"A", "M"})) {
            mMsgNoIva = "\nEl IVA discriminado no puede computarse como Crédito Fiscal (RG2485/08 Art. 30 inc. c).";
            // The notice is appended to the reasons only when the template has no separate element
            // for it; otherwise deCadaHoja() fills that element. Without reasons it is not
            // appended.
            if (!t.has_key("leyenda_credito_fiscal") && !mMotivos.empty())
                mMotivos += *mMsgNoIva;
        }
    }

    // --- Fields of each sheet -----------------------------------------------------------------

    void hojaYCopia(std::int64_t copia, std::int64_t hoja)
    {
        // The page has to be opened before anything is set, as the fields that follow belong to
        // it.
        t.add_page();
        const auto nombre = mCopiasNombres.find(copia);
        t.set("copia", nombre != mCopiasNombres.end() ? nombre->second : "Adicional " + std::to_string(copia));
        t.set("hoja", std::to_string(hoja));
        t.set("hojas", std::to_string(mHojas));
        t.set("pagina", "Página " + std::to_string(hoja) + " de " + std::to_string(mHojas));
        const std::string sigue =
            mHojas > 1 && hoja < mHojas ? "Continúa en hoja " + std::to_string(hoja + 1) : std::string();
        t.set("continua", sigue);
        // The carry-over notes use description rows that fila() leaves free. With a maximum of 25,
        // items take rows 01 to 24, this note goes to row 26 and the note from the previous sheet
        // to row 00.
        t.set("Item.Descripcion" + dosDigitos(mLineasMax + 1), sigue);
        const std::string viene = hoja > 1 ? "Continúa de hoja " + std::to_string(hoja - 1) : std::string();
        t.set("continua_de", viene);
        t.set("Item.Descripcion00", viene);
        if (DEBUG)
            std::cout << "generando pagina " << hoja << " de " << mHojas << std::endl;
    }

    void datosDePagina(std::int64_t hoja)
    {
        for (const Dato& d : mDatos) {
            // "P" limits a field to the first sheet and "U" to the last; other marks print
            // throughout. With a single sheet both conditions hold and both kinds appear.
            if ((d.pagina == "P" && hoja != 1) || (d.pagina == "U" && hoja != mHojas))
                continue;
            t.set(d.campo, d.valor);
        }
    }

    void cabecera()
    {
        const Registro& r = f.factura;
        t.set("Numero", mNumero);
        t.set("Fecha", f.fmt_date(r.at("fecha_cbte")));
        t.set("Vencimiento", f.fmt_date(r.at("fecha_venc_pago")));
        t.set("LETRA", mLetra);
        t.set("TipoCBTE", "COD." + dosDigitos(enteroDe(r.at("tipo_cbte"))));
        t.set("Comprobante.L", mTipo);
        t.set("ComprobanteEx.L", mTipoEx);
        // The start date decides for the pair: once it is given, the end date is required. Without
        // it the label is blanked together with the two dates.
        if (const Valor* desde = r.find("fecha_serv_desde"); desde != nullptr && verdad(*desde)) {
            t.set("Periodo.Desde", f.fmt_date(*desde));
            t.set("Periodo.Hasta", f.fmt_date(r.at("fecha_serv_hasta")));
        } else {
            for (const char* e : {"Periodo.Desde", "Periodo.Hasta", "PeriodoFacturadoL"})
                t.set(e, "");
        }
    }

    void cliente()
    {
        const Registro& r = f.factura;
        // The short keys win whenever they are present, even empty.
        const auto uno = [&r](const char* corta, const char* larga) {
            const Valor* v = r.find(corta);
            return v != nullptr ? *v : opcional(r, larga);
        };
        t.set("Cliente.Nombre", uno("nombre", "nombre_cliente"));
        t.set("Cliente.Domicilio", uno("domicilio", "domicilio_cliente"));
        t.set("Cliente.Localidad", uno("localidad", "localidad_cliente"));
        t.set("Cliente.Provincia", uno("provincia", "provincia_cliente"));
        t.set("Cliente.Telefono", uno("telefono", "telefono_cliente"));
        t.set("Cliente.IVA", uno("categoria", "id_impositivo"));
        // Read through its text form so that "80" and 80 find the same document type. A type
        // missing from the table is an error, and this is checked before the final consumer case.
        const std::int64_t tipo = enteroDeTexto(r.at("tipo_doc"));
        const auto tipoDoc = FEPDF::tipos_doc.find(static_cast<int>(tipo));
        if (tipoDoc == FEPDF::tipos_doc.end())
            throw KeyError(textoDe(r.at("tipo_doc")));
        const std::string documento = textoDe(r.at("nro_doc"));
        // A buyer without a document (type 99, number 0) is a final consumer, never ": 0".
        if (tipo == 99 || documento.find_first_not_of("0 ") == std::string::npos) {
            t.set("Cliente.TipoDoc", "");
            t.set("Cliente.CUIT", "Consumidor final");
        } else {
            t.set("Cliente.CUIT", f.fmt_cuit(documento));
            t.set("Cliente.TipoDoc", tipoDoc->second + ":");
        }
        t.set("Cliente.Observaciones", opcional(r, "obs_comerciales"));
        const Valor destino = opcional(r, "pais_dst_cmp");
        // A numeric country code is shown as its name, while a destination given as text prints
        // unchanged.
        t.set("Cliente.PaisDestino", verdad(destino) ? pais(destino) : Valor(""));
    }

    void monedaEIncoterms()
    {
        const Registro& r = f.factura;
        const Valor& moneda = r.at("moneda_id");
        if (verdad(moneda)) {
            // The currency table is searched only with a text code. An unknown code still leaves
            // the description set, as an empty text.
            const auto it = moneda.is_text() ? FEPDF::monedas_ds.find(moneda.as_text()) : FEPDF::monedas_ds.end();
            t.set("moneda_ds", it != FEPDF::monedas_ds.end() ? it->second : std::string());
            if (const Valor* ctz = r.find("moneda_ctz"); ctz != nullptr && verdad(*ctz))
                t.set("moneda_ctz", cotizacion(*ctz));
        } else {
            // Blanking is needed here because llenar() has already put the raw currency values on
            // the sheet; the same holds for the incoterms below.
            for (const char* e : {"moneda.L", "moneda_id", "moneda_ds", "moneda_ctz.L", "moneda_ctz"})
                t.set(e, "");
        }
        if (!verdad(opcional(r, "incoterms")))
            for (const char* e : {"incoterms.L", "incoterms", "incoterms_ds"})
                t.set(e, "");
    }

    // An exchange rate as the invoice prints it: the shop's decimal comma, two decimals at least and
    // as many as the rate has, up to six ("1,00", "1.234,5678").
    std::string cotizacion(const Valor& ctz) const
    {
        // Trailing zeros go but the point stays, so the digits after it can be counted: 1234.5678
        // leaves 4 and gives "%0.4f", while 1 leaves "1." with 0 and is raised to 2.
        std::string t6 = fixed(realDe(ctz), 6);
        while (t6.back() == '0')
            t6.pop_back();
        const auto decimales = static_cast<int>(t6.size() - t6.find('.') - 1);
        return f.fmt_num(ctz, "%0." + std::to_string(std::max(decimales, 2)) + "f");
    }

    // The item rows of @p hoja; returns the running subtotal through its last row.
    std::int64_t items(std::int64_t hoja)
    {
        const std::int64_t porHoja = mLineasMax - 1;
        const bool netos = esUno(mLetra, {"A", "M"});
        std::int64_t subtotal = 0;
        std::int64_t k = 0;
        std::int64_t li = 0;
        // The walk starts at the first line on each sheet, so the result accumulates over the
        // earlier sheets and does not depend on a previous call.
        for (const Registro& it : mItems) {
            ++k;
            if (k > hoja * porHoja)
                break;
            if (const Valor* importe = it.find("importe"); importe != nullptr && verdad(*importe)) {
                subtotal += micros(*importe);
                // Letters A and M show VAT separately, so the running subtotal is net: an amount
                // of 121 with 21 of VAT adds 100. Other letters add the full 121.
                if (const Valor* iva = it.find("imp_iva"); netos && iva != nullptr && verdad(*iva))
                    subtotal -= micros(*iva);
            }
            if (k <= (hoja - 1) * porHoja)
                continue;
            if (DEBUG)
                std::cout << "it " << Valor(it).repr() << std::endl;
            // Row numbers restart at 01 on each sheet, matching the names of the template's item
            // elements.
            fila(it, dosDigitos(++li));
        }
        return subtotal;
    }

    // Writes one row, whose elements end in the given two-digit number. Fields are set only when
    // the row has a value, and a zero counts as one, so a zero amount kept by lineasDeItems() does
    // print.
    void fila(const Registro& it, const std::string& nn)
    {
        if (const Valor* qty = conValor(it, "qty"))
            t.set("Item.Cantidad" + nn, f.fmt_qty(*qty));
        if (const Valor* codigo = conValor(it, "codigo"))
            t.set("Item.Codigo" + nn, *codigo);
        if (const Valor* umed = conValor(it, "umed"); umed != nullptr && verdad(*umed) && t.has_key("Item.Umed_ds01")) {
            const auto ds = FEPDF::umeds_ds.find(static_cast<int>(enteroDe(*umed)));
            const std::string texto = ds != FEPDF::umeds_ds.end() ? ds->second : std::string();
            // Only the first line of the unit's name is used, as the row has room for one and a
            // second would have no element.
            t.set("Item.Umed_ds" + nn, t.split_multicell(texto, "Item.Umed_ds01").front());
        }
        if (const Valor* iva = conValor(it, "iva_id"); iva != nullptr && esUno(mLetra, {"A", "M", "B"})) {
            t.set("Item.IvaId" + nn, *iva);
            // A VAT code of zero prints as a code but gets no rate.
            if (verdad(*iva))
                t.set("Item.AlicuotaIva" + nn, f.fmt_iva(*iva));
        }
        if (const Valor* impIva = conValor(it, "imp_iva"); impIva != nullptr && esUno(mLetra, {"A", "M"}))
            t.set("Item.ImporteIva" + nn, f.fmt_pre(*impIva));
        if (const Valor* despacho = conValor(it, "despacho"))
            t.set("Item.Numero_Despacho" + nn, *despacho);
        if (const Valor* bonif = conValor(it, "bonif"))
            t.set("Item.Bonif" + nn, f.fmt_pre(*bonif));
        t.set("Item.Descripcion" + nn, it.at("ds"));
        if (const Valor* precio = conValor(it, "precio"))
            t.set("Item.Precio" + nn, f.fmt_pre(*precio));
        if (const Valor* importe = conValor(it, "importe"))
            t.set("Item.Importe" + nn, f.fmt_num(*importe));
        if (const Valor* u = conValor(it, "u_mtx"))
            t.set("Item.U_MTX" + nn, *u);
        if (const Valor* c = conValor(it, "cod_mtx"))
            t.set("Item.COD_MTX" + nn, *c);
        // Uses find() and not conValor(), so on an item's last row these free fields are set even
        // when they have no value.
        for (const char* dato : {"dato_a", "dato_b", "dato_c", "dato_d", "dato_e"})
            if (const Valor* v = it.find(dato))
                t.set(std::string("Item.") + dato + nn, *v);
    }

    // Numbers the taxes from 01 in list order. A given description wins; otherwise the name comes
    // from the tax code, and an unknown code is an error. Base, rate and amount are skipped when
    // null, but a zero prints.
    void tributos()
    {
        int lit = 0;
        for (const Valor& v : lista(f.factura.at("tributos"), "tributos").as_list()) {
            const Registro& tr = registro(v);
            const std::string nn = dosDigitos(++lit);
            const Valor& desc = tr.at("desc");
            if (verdad(desc)) {
                t.set("Tributo.Descripcion" + nn, desc);
            } else {
                const Valor& id = tr.at("tributo_id");
                const auto nombre = FEPDF::tributos_ds.find(static_cast<int>(enteroDe(id)));
                if (nombre == FEPDF::tributos_ds.end())
                    throw KeyError(textoDe(id));
                t.set("Tributo.Descripcion" + nn, nombre->second);
            }
            if (const Valor& base = tr.at("base_imp"); !base.is_null())
                t.set("Tributo.BaseImp" + nn, f.fmt_num(base));
            if (const Valor& alic = tr.at("alic"); !alic.is_null())
                t.set("Tributo.Alicuota" + nn, f.fmt_num(alic) + "%");
            if (const Valor& importe = tr.at("importe"); !importe.is_null())
                t.set("Tributo.Importe" + nn, f.fmt_imp(importe));
        }
    }

    void cierreUltima()
    {
        const Registro& r = f.factura;
        const bool discriminado = esUno(mLetra, {"A", "M"});
        tributos();
        std::int64_t subtotal = 0;
        // Adds in exact micro-units, which keeps binary rounding errors from building up over the
        // sum.
        const auto sumar = [&subtotal](const Valor& v) {
            if (verdad(v))
                subtotal += micros(v);
        };
        sumar(r.at("imp_neto"));
        // Where VAT is not shown separately, it is part of the subtotal. For letter B with net
        // 100, VAT 21, discount 5 and exempt 10 the result is 126; for letter A the same figures
        // give 105.
        if (!discriminado)
            sumar(r.at("imp_iva"));
        if (const Valor* descuento = r.find("descuento"); descuento != nullptr && verdad(*descuento)) {
            const std::int64_t d = micros(*descuento);
            t.set("descuento", f.fmt_imp(decimalDe(d)));
            subtotal -= d;
        }
        sumar(r.at("imp_tot_conc"));
        sumar(r.at("imp_op_ex"));
        const Valor impSubtotal = opcional(r, "imp_subtotal");
        // A subtotal stored in the invoice takes precedence; the computed one serves when that is
        // absent or zero.
        t.set("subtotal", f.fmt_imp(verdad(impSubtotal) ? impSubtotal : decimalDe(subtotal)));

        // Template element first, record key second. Several keys feed two elements, as
        // "imp_op_ex" does, and keys absent from the record go through opcional() as no value.
        static const std::array<std::pair<const char*, const char*>, 14> kTotales = {{
            {"imp_neto", "imp_neto"},
            {"impto_liq", "impto_liq"},
            {"impto_liq_nri", "impto_liq_nri"},
            {"imp_iva", "imp_iva"},
            {"imp_trib", "imp_trib"},
            {"imp_total", "imp_total"},
            {"imp_subtotal", "imp_subtotal"},
            {"imp_tot_conc", "imp_tot_conc"},
            {"imp_op_ex", "imp_op_ex"},
            {"IMPTO_PERC", "impto_perc"},
            {"IMP_OP_EX", "imp_op_ex"},
            {"IMP_IIBB", "imp_iibb"},
            {"IMPTO_PERC_MUN", "impto_perc_mun"},
            {"IMP_INTERNOS", "imp_internos"},
        }};
        // Insists on the total being present, since the loop below would let its absence through
        // as no value.
        static_cast<void>(r.at("imp_total"));
        for (const auto& [elemento, clave] : kTotales)
            t.set(elemento, f.fmt_imp(opcional(r, clave)));

        if (discriminado) {
            t.set("NETO", f.fmt_imp(r.at("imp_neto")));
            // The mere presence of "impto_liq" decides, even if it holds no value; "imp_iva" is
            // used only when the key is absent.
            t.set("IVALIQ", f.fmt_imp(r.contains("impto_liq") ? r.at("impto_liq") : opcional(r, "imp_iva")));
            t.set("LeyendaIVA", "");
            // The labels of all known rates are blanked first, and the loop below then restores
            // those the invoice uses. Reversing the two would erase the used ones.
            for (const auto& [codigo, tasa] : FEPDF::ivas_ds)
                t.set("IVA" + sufijo(tasa) + ".L", "");
            for (const Valor& v : lista(r.at("ivas"), "ivas").as_list()) {
                const Registro& iva = registro(v);
                const Valor& id = iva.at("iva_id");
                const auto tasa = FEPDF::ivas_ds.find(static_cast<int>(enteroDe(id)));
                if (tasa == FEPDF::ivas_ds.end())
                    throw KeyError(textoDe(id));
                // The rate names the elements: 10.5 fills "IVA10.5", "NETO10.5" and "IVA10.5.L". A
                // second entry with the same rate would write to the same three.
                const std::string s = sufijo(tasa->second);
                t.set("IVA" + s, f.fmt_imp(iva.at("importe")));
                t.set("NETO" + s, f.fmt_imp(iva.at("base_imp")));
                t.set("IVA" + s + ".L", "IVA " + f.fmt_iva(id));
            }
        } else {
            if (esUno(mLetra, {"C", "E"}))
                t.set("Item.AlicuotaIVA", "");
            for (const char* e : {"NETO.L", "IVA.L", "LeyendaIVA"})
                t.set(e, "");
            etiquetasDeTasas();
        }
        t.set("Total.L", "Total:");
        t.set("TOTAL", f.fmt_imp(r.at("imp_total")));
    }

    // Removes the label pair of each known rate, for sheets that show no VAT breakdown: earlier
    // sheets, and last sheets with letters other than A and M.
    void etiquetasDeTasas()
    {
        for (const auto& [codigo, tasa] : FEPDF::ivas_ds) {
            t.set("IVA" + sufijo(tasa) + ".L", "");
            t.set("NETO" + sufijo(tasa) + ".L", "");
        }
    }

    // Closes a sheet that has another one after it. The blanks are needed because llenar() has
    // already set the invoice's raw totals there, and the total box is reused for the running
    // subtotal.
    void cierreAnterior(std::int64_t subtotal)
    {
        for (const char* e : {"imp_neto",     "impto_liq", "imp_total",    "impto_perc",  "imp_iva",   "impto_liq_nri",
                              "imp_trib",     "imp_op_ex", "imp_tot_conc", "IMP_IIBB",    "imp_iibb",  "impto_perc_mun",
                              "imp_internos", "NGRA.L",    "EXENTO.L",     "descuento.L", "descuento", "subtotal.L",
                              "NETO.L",       "NETO",      "IVA.L",        "LeyendaIVA"})
            t.set(e, "");
        etiquetasDeTasas();
        t.set("Total.L", "Subtotal:");
        t.set("TOTAL", f.fmt_imp(decimalDe(subtotal)));
    }

    // Line n of @p texto, split in the width of @p primero, into the element "<prefijo><n>".
    void repartir(const std::string& texto, const std::string& primero, const std::string& prefijo)
    {
        // Numbers start at 1 without padding, so with the prefix "motivos_ds" the parts go to
        // "motivos_ds1", "motivos_ds2" and so on. The first element's width is applied to all
        // parts.
        const std::vector<std::string> partes = t.split_multicell(texto, primero);
        for (std::size_t n = 0; n < partes.size(); ++n)
            t.set(prefijo + std::to_string(n + 1), partes[n]);
    }

    // Builds the barcode digits from CUIT, voucher type, point of sale, CAE and expiry date,
    // followed by the check digit. Type 1 enters as "001" and point of sale 3 as "00003". An empty
    // result means there is no usable authorisation, and estado() relies on that.
    std::string barras() const
    {
        const Registro& r = f.factura;
        const Valor& cae = r.at("cae");
        const Valor& vto = r.at("fecha_vto");
        const auto digitos = [](const std::string& s) {
            return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
        };
        // The expiry must still be bare digits here; a date already formatted with separators
        // gives no barcode.
        if ((cae.is_text() && cae.as_text() == "NULL") || !digitos(textoDe(cae)) || !digitos(textoDe(vto))
            || !verdad(f.CUIT))
            return {};
        std::string cuit;
        // A numeric CUIT is made whole first, so that no decimal digit can slip through the filter
        // below, which drops only separators.
        const std::string textoCuit =
            f.CUIT.is_number() && !f.CUIT.is_bool() ? std::to_string(enteroDe(f.CUIT)) : textoDe(f.CUIT);
        for (const char c : textoCuit)
            if (std::isdigit(static_cast<unsigned char>(c)) != 0)
                cuit += c;
        const std::string codigo = cuit + conCeros(enteroDe(r.at("tipo_cbte")), 3)
                                   + conCeros(enteroDe(r.at("punto_vta")), 5) + textoDe(cae) + textoDe(vto);
        return codigo + f.digito_verificador_modulo10(codigo);
    }

    // "Autorizado" takes three things: result "A", a barcode and a run outside test mode. When one
    // is missing, an "A" falls through to "No Autorizado". Rejected and observed results are
    // reported in test mode as well.
    std::string estado(const std::string& codigo) const
    {
        const Valor resultado = opcional(f.factura, "resultado");
        if (resultado.is_null() || (resultado.is_text() && resultado.as_text().empty()))
            return {};
        const std::string r = textoDe(resultado);
        if (!HOMO && !codigo.empty() && resultado.is_text() && r == "A")
            return "Comprobante Autorizado";
        if (resultado.is_text() && r == "R")
            return "Comprobante Rechazado";
        if (resultado.is_text() && r == "O")
            return "Comprobante Observado";
        return "Comprobante No Autorizado";
    }

    // Fills what repeats on each sheet, whether or not it is the last. The barcode is worked out
    // before the status because estado() needs to know if there is one.
    void deCadaHoja()
    {
        const Registro& r = f.factura;
        t.set("cmps_asoc_ds", mCmpsAsocDs);
        t.set("permisos_ds", mPermisosDs);
        t.set("motivos_ds", mMotivos);
        if (t.has_key("motivos_ds1") && !mMotivos.empty()) {
            // The separate notice is filled only along with the reasons, so it stays out when
            // there are none.
            if (esUno(mLetra, {"A", "M"}) && t.has_key("leyenda_credito_fiscal"))
                t.set("leyenda_credito_fiscal", mMsgNoIva.value_or(""));
            repartir(mMotivos, "motivos_ds1", "motivos_ds");
        }
        if (mMotivos.empty())
            t.set("motivos_ds.L", "");
        t.set("CAE", r.at("cae"));
        t.set("CAE.Vencimiento", f.fmt_date(r.at("fecha_vto")));
        const std::string codigo = barras();
        t.set("CodigoBarras", codigo);
        t.set("CodigoBarrasLegible", codigo);
        t.set("estado", estado(codigo));
        // Each entry holds the record key, the element whose width splits the text, and the prefix
        // of the numbered elements. For the two kinds of remarks, that same first element keeps
        // bloque() from adding the text to the line list.
        const std::array<std::array<const char*, 3>, 3> textos = {{
            {"obs_generales", "ObservacionesGenerales1", "ObservacionesGenerales"},
            {"obs_comerciales", "ObservacionesComerciales1", "ObservacionesComerciales"},
            {"en_letras", "EnLetras1", "EnLetras"},
        }};
        for (const auto& [clave, primero, prefijo] : textos)
            if (t.has_key(primero) && r.contains(clave))
                repartir(textoPlano(r.at(clave)), primero, prefijo);
        if (t.has_key("AFIP_QR"))
            codigoQr();
    }

    // The QR code goes straight onto the page from memory, made once per invoice. An image that
    // GenerarQR() made (or a caller named) for this record is shown as it is.
    void codigoQr()
    {
        if (f.archivo_qr && !f.archivo_qr->empty()) {
            t.set("AFIP_QR", *f.archivo_qr);
            if (DEBUG)
                std::cout << "Usando imagen codigo QR: " << *f.archivo_qr << std::endl;
            return;
        }
        // Emptied first, so the element holds no earlier value if no code can be made and the
        // function returns below.
        t.set("AFIP_QR", Valor());
        const auto codigo = f.codigoQr();
        if (!codigo)
            return;
        t.set_simbolo("AFIP_QR", codigo->modulos, codigo->borde);
        if (DEBUG)
            std::cout << "Usando codigo QR: " << codigo->link << std::endl;
    }

    // Both are references, so the renderer and the template must outlive the filling. The invoice
    // record behind the renderer is also changed by the preparation.
    FEPDF& f;
    pdf::Plantilla& t;
    std::string mQtyPos;
    /// The page data of this call: the renderer's, plus the permits and the test mark.
    std::vector<Dato> mDatos;
    std::int64_t mCopias = 0;
    std::int64_t mLineasMax = 0;
    std::int64_t mHojas = 1;
    Valor mTipo;
    Valor mTipoEx;
    std::string mLetra;
    std::string mNumero;
    // One record per printable line, complete before the sheets are counted and only read while
    // they are filled.
    std::vector<Registro> mItems;
    std::vector<std::string> mPermisos;
    std::string mPermisosDs;
    std::vector<std::string> mCmpsAsoc;
    std::string mCmpsAsocDs;
    std::string mMotivos;
    // Set only for letters A and M, whether or not it was also appended to the reasons.
    std::optional<std::string> mMsgNoIva;
    std::map<std::int64_t, std::string> mCopiasNombres;
};

} // namespace

// Returns true when the sheets were filled and false when an error sheet was made instead. Pages
// added before the failure are not removed here.
bool FEPDF::ProcesarPlantilla(const Valor& num_copias, const Valor& lineas_max, const std::string& qty_pos)
{
    return inicializar_y_capturar_excepciones_simple(*this, [&] {
        try {
            Relleno(*this, plantillaActual(), num_copias, lineas_max, qty_pos).llenar();
            return true;
        } catch (const std::exception&) {
            // Called inside the handler, while the exception is still the current one and its
            // details can be read.
            return errorDeRelleno();
        }
    });
}

bool FEPDF::errorDeRelleno()
{
    // Taken before any other work, so that later calls cannot disturb the details of the failure.
    const ExceptionInfo ex = exception_info();
    if (DEBUG)
        std::cout << Excepcion << "\n" << Traceback << std::endl;
    plantillaActual().add_page();
    const std::string fname = temporal::carpeta() + "/traceback.txt";
    // Remembers where the new elements begin, so that the loop below can record the indexes of
    // exactly those added for this error.
    const std::size_t antes = elements().size();
    AgregarCampo(
        {"traceback", "T", 25, 270, 0, 0},
        Registro{
            {"size", 10}, {"rotate", 0}, {"foreground", 0xF00000}, {"priority", -1}, {"text", "Traceback " + fname}});
    AgregarCampo({"excepcion", "T", 25, 250, 0, 0},
                 Registro{{"size", 10},
                          {"rotate", 0},
                          {"foreground", 0xF00000},
                          {"priority", -1},
                          {"text", "Excepcion " + ex.name + ":" + std::to_string(ex.lineno)}});
    for (std::size_t i = antes; i < elements().size(); ++i)
        mElementosDeError.push_back(i);
    const Valor registro = Registro{{"filename", ex.filename},
                                    {"lineno", ex.lineno},
                                    {"function_name", ex.function_name},
                                    {"code", ex.code},
                                    {"msg", ex.msg},
                                    {"name", ex.name},
                                    {"tb", ex.tb}};
    if (DEBUG)
        std::cout << "grabando... " << fname << " " << Excepcion << " " << Traceback << " " << registro.repr()
                  << std::endl;
    temporal::escribir("traceback.txt", registro.repr());
    // Set last, from the details saved at the start, so the caller finds the original failure next
    // to the false result.
    Excepcion = ex.msg;
    Traceback = ex.tb;
    return false;
}

} // namespace korvent::quillmar
