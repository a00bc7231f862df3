#pragma once

#include "korvent/pdf/lienzo.h"

#include <string_view>
#include <vector>

namespace korvent::pdf {

/// @brief The recording back end: keeps every laid-out operation, so layout tests read positions,
/// fonts and texts without parsing a PDF. It checks nothing that libharu would refuse beyond what
/// the document itself checks (an image is read and its size known, but not decoded).
///
/// Share it with the document to read it afterwards:
/// @code
/// auto grabadora = std::make_shared<Grabadora>();
/// Documento doc(grabadora);
/// ...
/// doc.output();
/// EXPECT_EQ(grabadora->celdas()[0].texto, "Presupuesto");
/// @endcode
class Grabadora final : public Lienzo
{
public:
    void dibujar(const Operacion& operacion) override { mOperaciones.push_back(operacion); }
    void informacion(const Informacion& info) override { mInfo = info; }
    /// One line per operation (see describir()), as the document's "bytes".
    std::string terminar() override;

    [[nodiscard]] const std::vector<Operacion>& operaciones() const noexcept { return mOperaciones; }
    [[nodiscard]] const Informacion& info() const noexcept { return mInfo; }
    /// The operations of one kind, in drawing order.
    [[nodiscard]] std::vector<Operacion> de(TipoOperacion tipo) const;
    [[nodiscard]] std::vector<Operacion> celdas() const { return de(TipoOperacion::Celda); }
    /// The number of pages begun.
    [[nodiscard]] int paginas() const;
    /// The first cell or text whose text is exactly @p texto; nullptr when none.
    [[nodiscard]] const Operacion* buscar(std::string_view texto) const;
    /// Every cell or text whose text is exactly @p texto.
    [[nodiscard]] std::vector<Operacion> todas(std::string_view texto) const;

private:
    std::vector<Operacion> mOperaciones;
    Informacion mInfo;
};

/// One operation as a line of text: "p1 celda (10, 20) 95x50 Helvetica-Bold 10 B L 'Texto'".
std::string describir(const Operacion& operacion);

} // namespace korvent::pdf
