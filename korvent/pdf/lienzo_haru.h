#pragma once

#include "korvent/pdf/lienzo.h"

#include <memory>

namespace korvent::pdf {

/// @brief The back end that makes a real PDF through libharu: core fonts in WinAnsiEncoding,
/// compressed page streams, images embedded once however often they are drawn.
class LienzoHaru final : public Lienzo
{
public:
    /// @throw RuntimeError when libharu cannot make a document.
    LienzoHaru();
    ~LienzoHaru() override;
    LienzoHaru(const LienzoHaru&) = delete;
    LienzoHaru& operator=(const LienzoHaru&) = delete;

    /// @throw RuntimeError with libharu's error code when it refuses the operation (an image it
    /// cannot decode, for instance).
    void dibujar(const Operacion& operacion) override;
    void informacion(const Informacion& info) override;
    /// @throw RuntimeError when libharu cannot write the document.
    std::string terminar() override;

private:
    struct Datos;
    std::unique_ptr<Datos> d;
};

} // namespace korvent::pdf
