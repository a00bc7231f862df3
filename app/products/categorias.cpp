/*
 * Lets the user add, rename and delete product categories, writing each change straight to the
 * database. The list is a copy of the stored rows, so a successful change reloads it and then
 * emits cambiadas for others to do the same. Renaming spans two steps: preparar_modificacion
 * switches the buttons and fills the name field, and cambiar_categoria later takes the id from the
 * list's selection, which must therefore survive in between.
 */
#include "products/categorias.h"

#include "core/formato.h"
#include "core/slotguard.h"
#include "data/plegado.h"
#include "platform/prompts.h"
#include "platform/utils.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kTitulo = u"¡Atención!"_s;

} // namespace

Categorias::Categorias()
{
    setWindowTitle(u"Categorías"_s);
    setGeometry(100, 100, 500, 400);
    QFont letra = font();
    letra.setFamily(u"Nirmala UI"_s);
    letra.setPointSize(12);
    setFont(letra);
    setWindowIcon(QIcon(executable_dir_path(u"assets/logo/logo.ico"_s)));

    // Every button is wired the same way: the click runs the member function inside
    // slotguard::run, with this dialog as its context. Create new buttons through this helper to
    // keep that path.
    const auto boton = [this](const QString& texto, void (Categorias::*slot)()) {
        auto* button = new QPushButton(texto, this);
        connect(button, &QPushButton::clicked, this,
                [this, slot] { slotguard::run(this, [this, slot] { (this->*slot)(); }); });
        return button;
    };
    mInput = new QLineEdit(this);
    mInput->setObjectName(u"nombreCategoria"_s);
    mInput->setPlaceholderText(u"Ingresá el nombre de la categoría"_s);
    mAgregar = boton(u"Agregar"_s, &Categorias::agregar_categoria);
    mCambiar = boton(u"Cambiar"_s, &Categorias::cambiar_categoria);
    // Hidden from the start, which is add mode. The hidden state of this button is also the mode
    // flag that the Enter handler reads, so it must be switched together with the others.
    mCambiar->hide();
    mCancelar = boton(u"Cancelar"_s, &Categorias::cancelar_modificacion);
    mCancelar->hide();
    mList = new QListWidget(this);
    mEliminar = boton(u"Eliminar"_s, &Categorias::eliminar_categoria);
    mModificar = boton(u"Modificar"_s, &Categorias::preparar_modificacion);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mInput);
    layout->addWidget(mAgregar);
    auto* cambio = new QHBoxLayout();
    cambio->addWidget(mCambiar);
    cambio->addWidget(mCancelar);
    layout->addLayout(cambio);
    layout->addWidget(mList);
    auto* acciones = new QHBoxLayout();
    acciones->addWidget(mModificar);
    acciones->addWidget(mEliminar);
    layout->addLayout(acciones);

    // Enter in the name field does what the visible button does (add, or rename in change mode);
    // no button is the dialog's default, so Enter never presses a hidden one.
    for (QPushButton* button : {mAgregar, mCambiar, mCancelar, mEliminar, mModificar})
        button->setAutoDefault(false);
    // isHidden() reports an explicit hide() on the button itself, so it gives the mode whether or
    // not the window is on screen.
    connect(mInput, &QLineEdit::returnPressed, this, [this] {
        slotguard::run(this, [this] { mCambiar->isHidden() ? agregar_categoria() : cambiar_categoria(); });
    });

    mostrar_categorias();
    centrar_ventana();
}

std::optional<QString> Categorias::repetida(const QString& nombre, const QVariant& excepto)
{
    // Both sides are trimmed and folded before they are compared, but the stored spelling is
    // returned so that the warning shows the name as the list has it. Adding passes a null
    // QVariant as the exception, so no category with an id is left out.
    const QString buscado = plegado::plegar(nombre.trimmed());
    for (const Row& row : db.get_categorias()) {
        if (row.value(1) != excepto && plegado::plegar(row.value(0).toString().trimmed()) == buscado)
            return row.value(0).toString();
    }
    return std::nullopt;
}

void Categorias::mostrar_categorias()
{
    mList->clear();
    for (const Row& row : db.get_categorias()) {
        // Giving the list as parent both appends the item and makes the list its owner. Clearing
        // the list deletes the items, so pointers to them and the selection do not outlive a
        // reload.
        auto* item = new QListWidgetItem(row.value(0).toString(), mList);
        item->setData(Qt::UserRole, row.value(1));
    }
}

void Categorias::agregar_categoria()
{
    const QString nombre = mInput->text();
    if (nombre.isEmpty()) {
        prompts::warning(this, kTitulo, u"Ingresá una categoría"_s);
        return;
    }
    if (const std::optional<QString> existente = repetida(nombre, QVariant())) {
        prompts::warning(this, kTitulo, u"Ya existe la categoría %1."_s.arg(*existente));
        return;
    }
    // The database's write calls return true on failure. The typed name then stays in the field
    // for another try.
    if (db.add_new(u"categorias"_s, {{u"nombre"_s, nombre}})) {
        prompts::warning(this, kTitulo, u"No se pudo agregar la categoría."_s);
        return;
    }
    mInput->clear();
    mostrar_categorias();
    emit cambiadas();
}

void Categorias::preparar_modificacion()
{
    const QList<QListWidgetItem*> elegidas = mList->selectedItems();
    if (elegidas.isEmpty()) {
        prompts::warning(this, kTitulo, u"Elegí una categoría para modificar"_s);
        return;
    }
    mInput->setText(elegidas.first()->text());
    mAgregar->hide();
    mCambiar->show();
    mCancelar->show();
}

void Categorias::cambiar_categoria()
{
    const QString nombre = mInput->text();
    const QList<QListWidgetItem*> elegidas = mList->selectedItems();
    if (nombre.isEmpty() || elegidas.isEmpty()) {
        prompts::warning(this, kTitulo, u"Ingresá una categoría"_s);
        return;
    }
    // The id is taken from the entry now, since the reload below destroys it.
    const QVariant id = elegidas.first()->data(Qt::UserRole);
    // Leaving out the entry's own id lets a category be respelled: "tornilleria" can become
    // "Tornillería", although the two fold to the same text, while the same name on another id is
    // refused.
    if (const std::optional<QString> existente = repetida(nombre, id)) {
        prompts::warning(this, kTitulo, u"Ya existe la categoría %1."_s.arg(*existente));
        return;
    }
    if (db.ejecutar_cons(u"UPDATE categorias SET nombre = ? WHERE id = ?"_s, {nombre, id})) {
        prompts::warning(this, kTitulo, u"No se pudo cambiar el nombre de la categoría."_s);
        return;
    }
    mInput->clear();
    mostrar_categorias();
    // Returns the buttons to add mode after the rename, through the same path as "Cancelar".
    cancelar_modificacion();
    emit cambiadas();
}

void Categorias::cancelar_modificacion()
{
    mInput->clear();
    mAgregar->show();
    mCambiar->hide();
    mCancelar->hide();
    mList->clearSelection();
}

void Categorias::eliminar_categoria()
{
    const QList<QListWidgetItem*> elegidas = mList->selectedItems();
    if (elegidas.isEmpty()) {
        prompts::warning(this, kTitulo, u"Elegí una categoría para eliminar"_s);
        return;
    }
    // The item pointers stay valid through the loop because the list is reloaded only after it.
    // Each selected entry gets its own question.
    for (const QListWidgetItem* item : elegidas) {
        const QVariant id = item->data(Qt::UserRole);
        const Rows uso = db.search_all(u"SELECT COUNT(*) FROM productos WHERE categoria_id = ?"_s, {id});
        // A COUNT query gives one row even when nothing matches, so no rows at all means the read
        // failed. Deleting stops here, as the question could not tell the user how many products
        // are affected.
        if (uso.isEmpty()) {
            prompts::warning(this, kTitulo, u"No se pudo leer qué productos usan la categoría."_s);
            return;
        }
        const qint64 productos = uso.first().value(0).toLongLong();
        // Both values go into one arg() call, which replaces them in a single pass: a category
        // name that itself contains "%2" is not altered.
        const QString pregunta =
            productos > 0
                ? u"La categoría %1 tiene %2 producto(s), que quedarán sin categoría. ¿Estás seguro de eliminarla?"_s
                      .arg(item->text(), formato::entero(productos))
                : u"¿Eliminar la categoría %1?"_s.arg(item->text());
        // Only 0 is a yes; a refusal skips this entry and goes on to the next.
        if (traducir.traducir(u"si_no"_s, kTitulo, pregunta).exec() != 0)
            continue;
        if (db.delete_item(u"categorias"_s, id, u"id"_s))
            prompts::warning(this, kTitulo, u"No se pudo eliminar la categoría %1."_s.arg(item->text()));
    }
    mostrar_categorias();
    emit cambiadas();
}

void Categorias::centrar_ventana()
{
    const QScreen* pantalla = QGuiApplication::primaryScreen();
    if (pantalla == nullptr)
        return;
    // The frame's rectangle is used because move() places the window by the corner of its frame,
    // not of its contents.
    QRect marco = frameGeometry();
    marco.moveCenter(pantalla->availableGeometry().center());
    move(marco.topLeft());
}
