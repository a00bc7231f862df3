#include "startup/firststeps.h"

#include "core/trace.h"
#include "data/basedatos.h"
#include "data/secure.h"
#include "platform/prompts.h"
#include "settings/config.h"
#include "ui/formloader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

firststeps::firststeps()
{
    traced(u"firststeps: cargar el formulario first_steps.ui"_s,
           [this] { forms::loadInto(this, u"first_steps.ui"_s); });
    traced(u"firststeps: preparar la base de datos (update, verificar)"_s, [this] { basedatos::preparar(db, this); });
    traced(u"firststeps: cargar el entorno protegido (decrypt_env)"_s, [] { decrypt_env(); });
    nombreNegocio = forms::find<QLineEdit>(this, u"nombreNegocio"_s);
    moneda = forms::find<QComboBox>(this, u"combomoneda"_s);
    idioma = forms::find<QComboBox>(this, u"idioma"_s);
    guardar = forms::find<QPushButton>(this, u"guardarbtn"_s);
    combomonedas();
    connect(guardar, &QPushButton::clicked, this, &firststeps::guardar_config);
}

void firststeps::combomonedas()
{
    moneda->addItems(CURRENCY_SYMBOLS);
}

void firststeps::guardar_config()
{
    beginTrace();
    try {
        const TraceStep step(u"firststeps::guardar_config"_s);
        if (nombreNegocio->text().trimmed().isEmpty()) {
            prompts::warning(this, u"¡Atención!"_s, u"Ingresá el nombre de tu negocio"_s);
            return;
        }
        // A write that fails keeps the dialog open with the reason: the user can try again, or close
        // it, and the settings are not taken as saved.
        // The row written is the one every reader takes (the first by id), whatever its id; a
        // save that changes no row is no save.
        if (db.ejecutar_cons_cambiando(u"UPDATE configuracion SET nombre_negocio = ?, moneda = ?, idioma = ? "
                                       u"WHERE id = (SELECT id FROM configuracion ORDER BY id LIMIT 1)"_s,
                                       {nombreNegocio->text(), moneda->currentText(), idioma->currentText()},
                                       u"no hay una fila de configuración para guardar los datos"_s)) {
            prompts::critical(this, u"¡Atención!"_s, u"No se pudo guardar la configuración: "_s + db.ultimo_error());
            return;
        }
        close();
        root = traced(u"construir la ventana principal (BrantelApp)"_s, [] { return std::make_unique<BrantelApp>(); });
        root->ajustar_a_pantalla();
        root->show();
    } catch (...) {
        root.reset();
        mSaveFailure = std::current_exception();
        close();
    }
}
