// The row writers of the CSV product import and the field helpers they use.
#include "io/importacion.h"
#include "tools/tools.h"

#include "data/lote.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>
#include <QSet>

#include <charconv>
#include <cmath>
#include <iostream>

using namespace Qt::StringLiterals;

namespace {

/// The columns of `productos` a writer may name; column names never come from the file.
const QSet<QString>& columnas()
{
    static const QSet<QString> all{u"CODIGO"_s,      u"PRODUCTO"_s, u"PRECIO_COMPRA"_s, u"PRECIO_VENTA"_s,
                                   u"PRECIO_MAY"_s,  u"ENTRADAS"_s, u"SALIDAS"_s,       u"STOCK"_s,
                                   u"IVA"_s,         u"UNIDAD"_s,   u"VENCIMIENTO"_s,   u"PROVEEDOR_ID"_s,
                                   u"CATEGORIA_ID"_s};
    return all;
}

bool esNumerica(const QString& clave)
{
    static const QSet<QString> numericas{u"PRECIO_COMPRA"_s, u"PRECIO_VENTA"_s, u"PRECIO_MAY"_s, u"ENTRADAS"_s,
                                         u"SALIDAS"_s,       u"STOCK"_s,        u"IVA"_s};
    return numericas.contains(clave);
}

/// Whether @p t is a decimal number written with a point: an optional sign, digits with an optional
/// point (or a point and digits), an optional exponent.
bool formaDeNumero(QStringView t)
{
    qsizetype i = 0;
    const auto digitos = [&] {
        const qsizetype inicio = i;
        while (i < t.size() && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        return i - inicio;
    };
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    qsizetype cifras = digitos();
    if (i < t.size() && t[i] == u'.') {
        ++i;
        cifras += digitos();
    }
    if (cifras == 0)
        return false;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            ++i;
        if (digitos() == 0)
            return false;
    }
    return i == t.size();
}

/// The column key of @p campo, or nothing when the mapping does not name its header or names the
/// code or the name, which the writers take from their own arguments.
std::optional<QString> claveDe(const Campo& campo, const MapeoColumnas& mapeo)
{
    const auto it = mapeo.constFind(campo.encabezado);
    if (it == mapeo.constEnd())
        return std::nullopt;
    if (!columnas().contains(*it))
        throw std::invalid_argument("El mapeo de columnas nombra una columna que productos no tiene: "
                                    + it->toStdString());
    if (*it == u"CODIGO"_s || *it == u"PRODUCTO"_s)
        return std::nullopt;
    return *it;
}

/// @throw FilaIncompleta when the row has no value for @p campo.
QString textoDe(const Campo& campo)
{
    if (!campo.valor)
        throw FilaIncompleta("La fila tiene menos valores que el encabezado: falta el valor de \""
                             + campo.encabezado.toStdString() + "\".");
    return *campo.valor;
}

/// A decimal number written with a point, never read through the process locale: an optional
/// sign, digits with an optional point, an optional exponent, blanks around it ignored. Nothing for
/// any other text, the empty text, a decimal comma, "nan" and "inf" included, and for a number too
/// large for a double.
std::optional<double> numero(const QString& texto)
{
    const QString limpio = texto.trimmed();
    if (!formaDeNumero(limpio))
        return std::nullopt;
    const QByteArray ascii = limpio.toLatin1();
    const char* inicio = ascii.constData() + (ascii.startsWith('+') ? 1 : 0);
    double valor = 0.0;
    const auto [fin, error] = std::from_chars(inicio, ascii.constData() + ascii.size(), valor);
    if (error != std::errc() || fin != ascii.constData() + ascii.size() || !std::isfinite(valor))
        return std::nullopt;
    return valor;
}

} // namespace

MapeoColumnas mapeo_columnas()
{
    return {
        {u"CODIGO"_s, u"CODIGO"_s},
        {u"PRODUCTO"_s, u"PRODUCTO"_s},
        {u"PRECIO COMPRA"_s, u"PRECIO_COMPRA"_s},
        {u"PRECIO MINORISTA"_s, u"PRECIO_VENTA"_s},
        {u"PRECIO MAYORISTA"_s, u"PRECIO_MAY"_s},
        {u"ENTRADAS"_s, u"ENTRADAS"_s},
        {u"PROVEEDOR"_s, u"PROVEEDOR_ID"_s},
        {u"UNIDAD"_s, u"UNIDAD"_s},
        {u"IVA"_s, u"IVA"_s},
        {u"VENCIMIENTO"_s, u"VENCIMIENTO"_s},
        {u"CATEGORIA"_s, u"CATEGORIA_ID"_s},
    };
}

Rows Tools::consultar(const QString& sql, const QVariantList& params)
{
    return mLote != nullptr ? mLote->search_all(sql, params) : mDb.search_all(sql, params);
}

bool Tools::escribir(const QString& sql, const QVariantList& params)
{
    return mLote != nullptr ? mLote->ejecutar_cons(sql, params) : mDb.ejecutar_cons(sql, params);
}

QString Tools::con_linea(const QString& texto) const
{
    if (mLinea <= 0)
        return texto;
    return texto + u"\n"_s + QCoreApplication::translate("Tools", "Línea %1 del archivo.").arg(mLinea);
}

void Tools::rechazar_numero(const QString& encabezado, const QString& texto)
{
    QString mensaje = QCoreApplication::translate("Tools", "Error: El valor para ") + encabezado
                      + QCoreApplication::translate("Tools", " debe ser un número. Valor recibido: ") + texto;
    // A decimal comma, as the shop writes amounts, is the usual cause: say how to write it.
    QString conPunto = texto.trimmed();
    if (conPunto.count(u',') == 1 && numero(conPunto.replace(u',', u'.')))
        mensaje += QCoreApplication::translate("Tools", ". Los decimales van con punto: %1").arg(conPunto);
    prompts::critical(mainwindow(), QCoreApplication::translate("Tools", "Error"), con_linea(mensaje));
}

std::optional<QVariant> Tools::valor_columna(const QString& clave, const QString& texto)
{
    if (clave == u"VENCIMIENTO"_s)
        return formatear_fecha(texto);
    if (clave == u"PROVEEDOR_ID"_s)
        return obtener_id_proveedor(texto.toUpper());
    if (clave == u"CATEGORIA_ID"_s)
        return obtener_id_categoria(texto);
    if (esNumerica(clave)) {
        const std::optional<double> n = numero(texto);
        if (!n)
            return std::nullopt;
        return *n;
    }
    return texto;
}

std::optional<QList<Tools::ValorCampo>> Tools::valores_de_fila(const RegistroProducto& producto,
                                                               const MapeoColumnas& mapeo, bool sumar_entradas)
{
    QList<ValorCampo> valores;
    valores.reserve(producto.size());
    for (const Campo& campo : producto) {
        const std::optional<QString> clave = claveDe(campo, mapeo);
        if (!clave)
            continue;
        const QString texto = textoDe(campo);
        const std::optional<QVariant> valor = valor_columna(*clave, texto);
        if (!valor) {
            // The column is named as the file's header names it, which is what the shopkeeper sees.
            if (*clave == u"ENTRADAS"_s && sumar_entradas)
                std::cout << QCoreApplication::translate("Tools", "Error: El valor para ").toStdString()
                          << campo.encabezado.toStdString()
                          << QCoreApplication::translate("Tools", " debe ser un número. Valor recibido: ").toStdString()
                          << texto.toStdString() << std::endl;
            rechazar_numero(campo.encabezado, texto);
            return std::nullopt;
        }
        valores.append({*clave, *valor});
    }
    return valores;
}

void Tools::insertar_nuevo_producto(const RegistroProducto& producto, const QString& codigo, const QString& nombre,
                                    const MapeoColumnas& mapeo_columnas)
{
    const std::optional<QList<ValorCampo>> campos = valores_de_fila(producto, mapeo_columnas, false);
    if (!campos) {
        if (mResumen != nullptr)
            mResumen->rechazados << mLinea;
        return;
    }
    QStringList columnasFila{u"CODIGO"_s, u"PRODUCTO"_s};
    QVariantList valores{codigo, nombre};
    columnasFila.reserve(campos->size() + 3);
    valores.reserve(campos->size() + 3);
    for (const ValorCampo& campo : *campos) {
        columnasFila << campo.clave;
        valores << campo.valor;
        // A new product's stock is what came in.
        if (campo.clave == u"ENTRADAS"_s && !columnasFila.contains(u"STOCK"_s)) {
            columnasFila << u"STOCK"_s;
            valores << campo.valor;
        }
    }
    QStringList marcas;
    marcas.fill(u"?"_s, columnasFila.size());
    const bool fallo = escribir(u"INSERT INTO productos ("_s + columnasFila.join(u", "_s) + u") VALUES ("_s
                                    + marcas.join(u", "_s) + u")"_s,
                                valores);
    if (mResumen == nullptr)
        return;
    if (fallo) {
        mResumen->fallidos << mLinea;
    } else {
        ++mResumen->insertados;
        mResumen->codigos[codigo.toUpper()] << codigo;
    }
}

QStringList Tools::codigosGuardados(const QString& codigo)
{
    const QString clave = codigo.toUpper();
    if (mResumen != nullptr)
        return mResumen->codigos.value(clave);
    // The folding function narrows the scan; the match itself is by letter case only, as in an import.
    QStringList codigos;
    for (const Row& fila :
         consultar(u"SELECT DISTINCT codigo FROM productos WHERE codigo = ? OR plegar(codigo) = plegar(?)"_s,
                   {codigo, codigo})) {
        const QString guardado = fila.value(0).toString();
        if (guardado.toUpper() == clave)
            codigos << guardado;
    }
    return codigos;
}

void Tools::actualizar_producto_existente(const RegistroProducto& producto, const QString& codigo,
                                          const QString& nombre, bool actualizar_nombres, bool sumar_entradas,
                                          const MapeoColumnas& mapeo_columnas)
{
    const std::optional<QList<ValorCampo>> campos = valores_de_fila(producto, mapeo_columnas, sumar_entradas);
    if (!campos) {
        if (mResumen != nullptr)
            mResumen->rechazados << mLinea;
        return;
    }
    QStringList asignaciones;
    QVariantList valores;
    if (actualizar_nombres) {
        asignaciones << u"PRODUCTO = ?"_s;
        valores << nombre;
    }
    for (const ValorCampo& campo : *campos) {
        if (campo.clave == u"ENTRADAS"_s && sumar_entradas) {
            asignaciones << u"ENTRADAS = ENTRADAS + ?"_s << u"STOCK = STOCK + ?"_s;
            valores << campo.valor << campo.valor;
        } else {
            asignaciones << campo.clave + u" = ?"_s;
            valores << campo.valor;
        }
    }
    // The products whose code is the row's in any letter case.
    QStringList codigos = codigosGuardados(codigo);
    if (codigos.isEmpty())
        codigos << codigo;
    bool fallo = false;
    if (!asignaciones.isEmpty()) {
        QStringList marcas;
        marcas.fill(u"?"_s, codigos.size());
        for (const QString& c : codigos)
            valores << c;
        fallo = escribir(u"UPDATE productos SET "_s + asignaciones.join(u", "_s) + u" WHERE codigo IN ("_s
                             + marcas.join(u", "_s) + u")"_s,
                         valores);
    }
    if (mResumen != nullptr) {
        if (fallo)
            mResumen->fallidos << mLinea;
        else
            ++mResumen->actualizados;
    }
}

QString Tools::formatear_fecha(const QString& fecha_str)
{
    // Day first when the year is last: 5/3/2024 is 5 March.
    static const QRegularExpression diaPrimero(u"^([0-9]{1,2})([/-])([0-9]{1,2})\\2([0-9]{4})$"_s);
    static const QRegularExpression anioPrimero(u"^([0-9]{4})([/-])([0-9]{1,2})\\2([0-9]{1,2})$"_s);
    QDate fecha;
    if (const auto m = diaPrimero.match(fecha_str); m.hasMatch())
        fecha = QDate(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(1).toInt());
    else if (const auto a = anioPrimero.match(fecha_str); a.hasMatch())
        fecha = QDate(a.captured(1).toInt(), a.captured(3).toInt(), a.captured(4).toInt());
    if (!fecha.isValid())
        return fecha_str;
    return QString::asprintf("%04d-%02d-%02d", fecha.year(), fecha.month(), fecha.day());
}

qint64 Tools::obtener_id_proveedor(const QString& nombre_proveedor)
{
    // An import writes no supplier, so within one the answer for a name never changes.
    if (mResumen != nullptr && mResumen->proveedores.contains(nombre_proveedor))
        return mResumen->proveedores.value(nombre_proveedor);
    const Rows rows = consultar(u"SELECT id FROM proveedores WHERE nombre = ?"_s, {nombre_proveedor});
    const qint64 id = rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
    if (mResumen != nullptr)
        mResumen->proveedores.insert(nombre_proveedor, id);
    return id;
}

qint64 Tools::obtener_id_categoria(const QString& nombre_categoria)
{
    if (mResumen != nullptr && mResumen->categorias.contains(nombre_categoria))
        return mResumen->categorias.value(nombre_categoria);
    const Rows rows = consultar(u"SELECT id FROM categorias WHERE nombre = ?"_s, {nombre_categoria});
    const qint64 id = rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
    if (mResumen != nullptr)
        mResumen->categorias.insert(nombre_categoria, id);
    return id;
}
