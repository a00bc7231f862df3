#pragma once

#include <functional>
#include <memory>

namespace korvent::pdf {
class Lienzo;
}

/// The back end that the program's PDF documents (quotes, vouchers, receipts) draw on. The program
/// makes real PDFs; tests install a factory of recording back ends to read the layout.
namespace lienzos {

using Fabrica = std::function<std::shared_ptr<korvent::pdf::Lienzo>()>;

/// A back end for a new document: the installed factory's, else nullptr (korvent::pdf::Documento then
/// makes a real PDF through libharu).
std::shared_ptr<korvent::pdf::Lienzo> nuevo();

/// Installs @p fabrica; an empty one restores real PDFs.
void install(Fabrica fabrica);

} // namespace lienzos
