#pragma once

// Helpers of the import and export tests: the real database file of the test's working folder, a
// Tools object over a window, and the scripted answers of an import.

#include "data/datatest.h"
#include "io/importacion.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/tools.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace iotest {

using namespace Qt::StringLiterals;

/// The user's answers to an import's questions ("Sí" is true).
struct Respuestas
{
    bool backup = false;
    bool nombres = false;
    bool sumar = false;
};

/// Writes @p contenido as "productos.csv" in the working folder and returns its path.
inline QString archivo(const std::string& contenido, const std::string& nombre = "productos.csv")
{
    const auto path = testkit::workDir() / nombre;
    testkit::writeFile(path, contenido);
    return QString::fromStdString(path.string());
}

/// Runs an import of @p contenido with the answers @p r.
inline bool importar(Tools& tools, const std::string& contenido, Respuestas r = {})
{
    auto& p = testkit::prompter();
    p.answerChoice(r.backup ? 0 : 1);
    p.answerPath(archivo(contenido));
    p.answerChoice(r.nombres ? 0 : 1);
    p.answerChoice(r.sumar ? 0 : 1);
    return tools.importar(u"productos"_s);
}

/// An import of @p contenido that is to fail, as importar(), with what it writes on standard
/// error kept out of the test's output.
inline bool importarFallida(Tools& tools, const std::string& contenido)
{
    testing::internal::CaptureStderr();
    const bool hecha = importar(tools, contenido);
    testing::internal::GetCapturedStderr();
    return hecha;
}

/// Every product as (codigo, producto, precio_compra, precio_venta, precio_may, entradas, stock,
/// unidad, iva, vencimiento, proveedor_id, categoria_id), by id.
inline Rows productos()
{
    return Database().search_all(u"SELECT codigo, producto, precio_compra, precio_venta, precio_may, entradas, "
                                 u"stock, unidad, iva, vencimiento, proveedor_id, categoria_id FROM productos "
                                 u"ORDER BY id"_s);
}

/// The messages (not questions) shown so far, as "title|text".
inline QStringList mensajes()
{
    QStringList out;
    for (const testkit::Shown& s : testkit::prompter().shown())
        if (s.op == u"message"_s)
            out << s.title + u"|"_s + s.text;
    return out;
}

class ConBase : public ::testing::Test
{
protected:
    void SetUp() override { datatest::freshDatabase(); }

    QWidget ventana;
    Tools tools{&ventana};
};

} // namespace iotest
