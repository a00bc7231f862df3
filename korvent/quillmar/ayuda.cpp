// The texts the invoice-PDF driver prints for "--ayuda" and "--licencia".
#include "korvent/quillmar/quillmar.h"

namespace korvent::quillmar {

// One literal made of adjacent pieces joined at compile time: there is no comma or plus between
// them, and each piece carries its own line end. A new option is one more piece, placed before the
// closing semicolon.
const std::string AYUDA = "\n"
                          "Opciones: \n"
                          "  --ayuda: este mensaje\n"
                          "  --licencia: muestra la licencia del programa\n"
                          "\n"
                          "  --debug: modo depuración (detalla y confirma las operaciones)\n"
                          "  --formato: muestra el formato de los archivos de entrada/salida\n"
                          "  --prueba: genera y autoriza una factura de prueba (no usar en producción!)\n"
                          "  --cargar: carga un archivo de entrada (txt) a la base de datos\n"
                          "  --grabar: graba un archivo de salida (txt) con los datos de los comprobantes procesados\n"
                          "  --pdf: genera la imágen de factura en PDF\n"
                          "  --dbf: utiliza tablas DBF en lugar del archivo de entrada TXT\n"
                          "  --json: utiliza el formato JSON para el archivo de entrada\n"
                          "\n"
                          "Ver rece.ini para parámetros de configuración \"\n";

// Put together while the program starts, because it includes VERSION and the result of
// direccion_web(). The address is therefore the one KORVENT_WEB gave at that moment; changing the
// variable later leaves this text as it was. Adjacent literals join before any plus applies, so
// the whole closing licence paragraph is a single operand.
const std::string LICENCIA =
    "\n"
    "Quillmar: generador de facturas electrónicas en PDF (paquete Korvent, versión "
    + VERSION
    + ")\n"
      "Copyright (C) Brantel. Más información en "
    + direccion_web()
    + "\n"
      "\n"
      "Este programa es software libre: puede redistribuirlo y modificarlo bajo los términos de la\n"
      "Licencia Pública General de GNU publicada por la Free Software Foundation, versión 3 o (a su\n"
      "elección) cualquier versión posterior.\n"
      "\n"
      "Este programa se distribuye con la esperanza de que sea útil, pero SIN NINGUNA GARANTÍA; ni\n"
      "siquiera la garantía implícita de COMERCIABILIDAD o APTITUD PARA UN PROPÓSITO PARTICULAR.\n"
      "Consulte los detalles en la Licencia Pública General de GNU.\n";

} // namespace korvent::quillmar
