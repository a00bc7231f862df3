#include "startup/firststeps.h"

#include "startup/secure.h"
#include "startup/trace.h"
#include "ui/formloader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace Qt::StringLiterals;

const QStringList CURRENCY_SYMBOLS{u"$"_s,   u"€"_s,  u"¥"_s, u"£"_s,   u"A$"_s, u"C$"_s,
                                   u"CHF"_s, u"元"_s, u"₹"_s, u"₽"_s, u"R$"_s};

firststeps::firststeps()
{
    traced(u"firststeps: cargar el formulario first_steps.ui"_s,
           [this] { forms::loadInto(this, u"first_steps.ui"_s); });
    traced(u"firststeps: crear la base de datos (verificar)"_s, [this] { db.verificar(); });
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
        // The write's error flag is not checked: the main window opens with the row as it is.
        db.ejecutar_cons(u"UPDATE configuracion SET nombre_negocio = ?, moneda = ?, idioma = ? WHERE id = 1"_s,
                         {nombreNegocio->text(), moneda->currentText(), idioma->currentText()});
        close();
        root = traced(u"construir la ventana principal (BrantelApp)"_s, [] { return std::make_unique<BrantelApp>(); });
        root->show();
    } catch (...) {
        root.reset();
        mSaveFailure = std::current_exception();
        close();
    }
}
