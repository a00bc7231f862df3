#pragma once
// Internal to korvent_pdf: the only header that includes libharu's.

#include "korvent/pdf/lienzo.h"

#include <hpdf.h>

#include <array>
#include <memory>
#include <source_location>

namespace korvent::pdf {

/// @brief One libharu document (HPDF_Doc), freed with it; its core fonts in WinAnsiEncoding.
class DocumentoHaru
{
public:
    /// @throw RuntimeError when libharu cannot make a document.
    DocumentoHaru();

    [[nodiscard]] HPDF_Doc get() const noexcept { return mDoc.get(); }
    /// The core font (loaded on first use).
    HPDF_Font fuente(const Fuente& fuente);

    /// @brief Turns libharu's pending error, if any, into a RuntimeError naming @p operacion, the
    /// library's error code and its detail, and clears it.
    void check(const char* operacion, std::source_location where = std::source_location::current());

private:
    struct Liberar
    {
        void operator()(HPDF_Doc doc) const noexcept { HPDF_Free(doc); }
    };
    std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, Liberar> mDoc;
    std::array<HPDF_Font, 12> mFuentes{};
};

} // namespace korvent::pdf
