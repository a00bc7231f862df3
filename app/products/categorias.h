#pragma once

#include "data/conexion.h"
#include "tools/dialogs/traducir.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <optional>

class QLineEdit;
class QListWidget;
class QPushButton;

/// The category manager "Categorías", made once by the main window as `categorias`; its widgets are
/// built in code. It lists the categories, adds one, renames the selected one and deletes it.
///
/// Two modes: add mode shows "Agregar"; change mode ("Modificar" on a selected entry) shows
/// "Cambiar" and "Cancelar" instead. The list's entries carry the categories' ids, so a rename or a
/// delete acts on the entry chosen even when two categories share its name. A category that
/// products use is deleted only after a yes/no question naming them, and its products are left
/// without a category in the same transaction; any other delete asks too. A name that repeats a stored one,
/// case and accents folded, is refused. Enter in the name field adds (renames in change mode). A
/// write that fails is reported. GUI thread only.
class Categorias : public QDialog
{
    Q_OBJECT

public:
    /// Builds the window, lists the categories and centres it on the primary screen.
    Categorias();

    [[nodiscard]] QLineEdit* categoria_input() const noexcept { return mInput; }
    [[nodiscard]] QPushButton* agregar_btn() const noexcept { return mAgregar; }
    [[nodiscard]] QPushButton* cambiar_btn() const noexcept { return mCambiar; }
    [[nodiscard]] QPushButton* cancelar_btn() const noexcept { return mCancelar; }
    [[nodiscard]] QListWidget* categorias_list() const noexcept { return mList; }
    [[nodiscard]] QPushButton* modificar_btn() const noexcept { return mModificar; }
    [[nodiscard]] QPushButton* eliminar_btn() const noexcept { return mEliminar; }

    /// Reloads the list from the data store, in stored order.
    void mostrar_categorias();
    /// "Agregar": stores the typed name as a new category.
    void agregar_categoria();
    /// "Modificar": change mode for the selected entry, whose name goes into the line edit.
    void preparar_modificacion();
    /// "Cambiar": renames the selected entry to the typed name, then back to add mode.
    void cambiar_categoria();
    /// "Cancelar": back to add mode with the line edit and the selection cleared.
    void cancelar_modificacion();
    /// "Eliminar": deletes the selected entry (asking first when products use it).
    void eliminar_categoria();
    /// Centres the window on the available area of the primary screen.
    void centrar_ventana();

private:
    /// The stored name that @p nombre repeats, case and accents folded ("tornilleria" repeats
    /// "Tornillería"), leaving out the category @p excepto (the one being renamed); or nothing.
    std::optional<QString> repetida(const QString& nombre, const QVariant& excepto);

signals:
    /// A category was added, renamed or deleted here: the lists that offer categories refill.
    void cambiadas();

private:
    Database db;
    Traducir traducir;
    QLineEdit* mInput;
    QPushButton* mAgregar;
    QPushButton* mCambiar;
    QPushButton* mCancelar;
    QListWidget* mList;
    QPushButton* mEliminar;
    QPushButton* mModificar;
};
