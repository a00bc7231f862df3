// Which columns of the product table are hidden, kept in the settings store between runs.
#include "mainwindow/brantelapp.h"

#include "platform/utils.h"
#include "settings/viewcolumns.h"
#include "ui/tablaregistros.h"

#include <QCheckBox>

using namespace Qt::StringLiterals;

namespace {

// The settings key under which the choice is stored; changing it would make earlier choices
// unreadable.
constexpr char16_t kClave[] = u"columnas_ocultas";

QString encabezado(const TablaRegistros* tab, int column)
{
    return tab->encabezado(column);
}

} // namespace

void BrantelApp::cargar_configuracion_columnas()
{
    // With nothing stored the list is empty and every column is shown. Columns are remembered by
    // header text, not by position, so moving one keeps its state, while renaming its header makes
    // it visible again.
    const QStringList ocultas = user_settings().value(QString::fromUtf16(kClave), QStringList()).toStringList();
    for (int i = 0; i < ui.tableProd->columnCount(); ++i)
        ui.tableProd->setColumnHidden(i, ocultas.contains(encabezado(ui.tableProd, i)));
}

void BrantelApp::guardar_configuracion_columnas()
{
    QStringList ocultas;
    for (int i = 0; i < ui.tableProd->columnCount(); ++i)
        if (ui.tableProd->isColumnHidden(i))
            ocultas << encabezado(ui.tableProd, i);
    user_settings().setValue(QString::fromUtf16(kClave), ocultas);
}

// Gives -1 when no column has that header; configurar_columnas then skips the checkbox.
int BrantelApp::_get_column_index(const QString& column_name) const
{
    for (int i = 0; i < ui.tableProd->columnCount(); ++i)
        if (encabezado(ui.tableProd, i) == column_name)
            return i;
    return -1;
}

void BrantelApp::configurar_columnas()
{
    ViewColumns dialog(this);
    for (const auto& [nombre, box] : dialog.checkboxes())
        if (const int index = _get_column_index(nombre); index >= 0)
            box->setChecked(!ui.tableProd->isColumnHidden(index));
    // Cancelling leaves both the table and the stored choice as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A ticked box means a visible column, hence the negation here and when the boxes were filled
    // above.
    for (const auto& [nombre, box] : dialog.checkboxes())
        if (const int index = _get_column_index(nombre); index >= 0)
            ui.tableProd->setColumnHidden(index, !box->isChecked());
    guardar_configuracion_columnas();
}
