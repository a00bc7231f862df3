/*
 * Shows a long list of records in a table that reads it page by page and draws its row buttons
 * instead of creating widgets. cargar stores the row source and fetches the first page; later
 * fetchMore calls append rows, and texto turns stored values into text when a cell is asked for. A
 * click on a drawn button or a right click on a row ends in abrirMenu, which makes that row
 * current and runs the chosen option through the stored callback. The column widths depend on a
 * remembered content width, so crecerAContenido measures first and ajustarColumnaElastica then
 * shares out the room.
 */
#include "ui/tablaregistros.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

using namespace Qt::StringLiterals;

ModeloRegistros::ModeloRegistros(QStringList encabezados, QObject* parent)
    : QAbstractTableModel(parent), mEncabezados(std::move(encabezados))
{}

void ModeloRegistros::cargar(Fuente fuente, int limite, Formato formato)
{
    beginResetModel();
    mFilas.clear();
    // Gives back the memory of the previous list, which may have grown over many fetches.
    mFilas.squeeze();
    mFuente = std::move(fuente);
    mFormato = std::move(formato);
    mLimite = limite;
    // Must be cleared before the fetch below, since canFetchMore refuses once the end was reached.
    mFin = false;
    endResetModel();
    // Runs after the reset is closed, because rows may not be inserted inside a model reset. With
    // an empty source it does nothing and the table stays empty.
    fetchMore({});
}

int ModeloRegistros::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent counts none.
    return parent.isValid() ? 0 : static_cast<int>(mFilas.size());
}

int ModeloRegistros::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mEncabezados.size());
}

QVariant ModeloRegistros::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= mFilas.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // Column 0 names the row's button.
        return index.column() == 0 ? QVariant(u"Opción"_s) : QVariant(texto(index.row(), index.column()));
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case kIdRole:
        return mFilas.at(index.row()).id;
    default:
        return {};
    }
}

QVariant ModeloRegistros::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return mEncabezados.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool ModeloRegistros::canFetchMore(const QModelIndex& parent) const
{
    // An empty source counts as nothing to fetch, so mFuente is never called while unset.
    return !parent.isValid() && !mFin && mFuente;
}

void ModeloRegistros::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    QList<FilaDeRegistro> filas = mFuente(mLimite);
    // Only an empty answer ends the list; a short page does not. With a limit of 50 and 120
    // records, the fetches bring 50, 50 and 20 rows, and the fourth finds none and emits
    // finDeLista.
    if (filas.isEmpty()) {
        mFin = true;
        emit finDeLista();
        return;
    }
    const int desde = static_cast<int>(mFilas.size());
    // The last row is inclusive: with 50 rows held and 20 arriving, the range is 50 to 69. An
    // empty page must have returned before this, as its range would end before it starts.
    beginInsertRows({}, desde, desde + static_cast<int>(filas.size()) - 1);
    mFilas.append(std::move(filas));
    endInsertRows();
}

QString ModeloRegistros::texto(int fila, int columna) const
{
    // Column 0 is the button and has no value of its own, so column 1 reads value 0 and each later
    // column is shifted likewise.
    if (fila < 0 || fila >= mFilas.size() || columna < 1 || columna >= columnCount())
        return {};
    const FilaDeRegistro& registro = mFilas.at(fila);
    // Rewritten rows skip the formatter, which expects the values as they were read and not
    // finished texts.
    if (registro.enTexto || !mFormato)
        return registro.valores.value(columna - 1).toString();
    return mFormato(registro.valores, columna);
}

QVariant ModeloRegistros::id(int fila) const
{
    return fila >= 0 && fila < mFilas.size() ? mFilas.at(fila).id : QVariant();
}

void ModeloRegistros::reescribir(int fila, const QStringList& textos)
{
    if (fila < 0 || fila >= mFilas.size())
        return;
    FilaDeRegistro& registro = mFilas[fila];
    // Only the values are replaced; the row keeps its id, so its menu still acts on the same
    // record.
    registro.valores.clear();
    for (const QString& texto : textos)
        registro.valores << texto;
    registro.enTexto = true;
    // Column 0 is left out because its button does not depend on the values.
    emit dataChanged(index(fila, 1), index(fila, columnCount() - 1));
}

/// Draws the "Opción" button of column 0 and opens the row's menu when it is clicked.
class DelegadoOpciones final : public QStyledItemDelegate
{
public:
    explicit DelegadoOpciones(TablaRegistros* tabla) : QStyledItemDelegate(tabla), mTabla(tabla) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, QModelIndex());
        QStyleOptionButton boton;
        // The 4-pixel margin is only drawn: editorEvent accepts a click anywhere in the cell.
        boton.rect = option.rect.adjusted(4, 4, -4, -4);
        boton.text = index.data().toString();
        boton.state = option.state | QStyle::State_Enabled | QStyle::State_Raised;
        boton.features = QStyleOptionButton::HasMenu;
        boton.palette = option.palette;
        boton.fontMetrics = option.fontMetrics;
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_PushButton, &boton, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The mouse position and option.rect are both in viewport coordinates, while the menu
            // needs the global position to open at the pointer.
            if (mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint())) {
                mTabla->abrirMenu(index.row(), mouse->globalPosition().toPoint());
                // Reports the release as handled, so the base delegate does not process it too.
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

private:
    TablaRegistros* mTabla;
};

TablaRegistros::TablaRegistros(const QStringList& encabezados, QWidget* parent)
    : QTableView(parent), mModelo(new ModeloRegistros(encabezados, this))
{
    setModel(mModelo);
    // The view does not take ownership of a delegate; this one is freed as a child of the table.
    setItemDelegateForColumn(0, new DelegadoOpciones(this));
}

// Copies everything it needs while the old table still exists and deletes it last. Pointers to the
// old table are invalid afterwards, so callers must go on with the returned one.
TablaRegistros* TablaRegistros::reemplazar(QTableWidget* deFormulario)
{
    QStringList encabezados;
    for (int c = 0; c < deFormulario->columnCount(); ++c) {
        const QTableWidgetItem* item = deFormulario->horizontalHeaderItem(c);
        encabezados << (item != nullptr ? item->text() : QString());
    }
    auto* tabla = new TablaRegistros(encabezados, deFormulario->parentWidget());
    // What the form set on the table and its headers: every property of the item-view classes.
    const QMetaObject& vista = QTableView::staticMetaObject;
    // Inherited properties come first in the index order, so starting at QWidget's count skips all
    // of QWidget's own; the few wanted from there are copied by name below. The indexes fit both
    // tables because both derive from QTableView.
    for (int i = QWidget::staticMetaObject.propertyCount(); i < vista.propertyCount(); ++i) {
        const QMetaProperty propiedad = vista.property(i);
        if (propiedad.isWritable() && propiedad.isStored())
            propiedad.write(tabla, propiedad.read(deFormulario));
    }
    for (const char* nombre : {"objectName", "styleSheet", "sizePolicy", "minimumSize", "maximumSize", "font"})
        tabla->setProperty(nombre, deFormulario->property(nombre));
    const auto copiarCabecera = [](const QHeaderView* de, QHeaderView* a) {
        a->setVisible(!de->isHidden());
        a->setDefaultSectionSize(de->defaultSectionSize());
        a->setMinimumSectionSize(de->minimumSectionSize());
        a->setStretchLastSection(de->stretchLastSection());
        a->setHighlightSections(de->highlightSections());
        a->setCascadingSectionResizes(de->cascadingSectionResizes());
    };
    copiarCabecera(deFormulario->horizontalHeader(), tabla->horizontalHeader());
    copiarCabecera(deFormulario->verticalHeader(), tabla->verticalHeader());
    // Comes after copiarCabecera, since setting the default section size resizes the sections and
    // would undo these widths.
    for (int c = 0; c < deFormulario->columnCount(); ++c)
        tabla->horizontalHeader()->resizeSection(c, deFormulario->horizontalHeader()->sectionSize(c));
    // replaceWidget hands back the layout item that held the old table, and the caller has to
    // delete it. The recursive search also finds a table placed in a nested layout.
    if (QWidget* padre = deFormulario->parentWidget(); padre != nullptr && padre->layout() != nullptr)
        delete padre->layout()->replaceWidget(deFormulario, tabla, Qt::FindChildrenRecursively);
    else
        tabla->setGeometry(deFormulario->geometry());
    // Reads isHidden and not isVisible, which is also false for a table whose window has not been
    // shown yet.
    tabla->setVisible(!deFormulario->isHidden());
    delete deFormulario;
    return tabla;
}

void TablaRegistros::setOpciones(const QStringList& opciones, std::function<void(const QString&)> elegida)
{
    mOpciones = opciones;
    mElegida = std::move(elegida);
}

QMenu* TablaRegistros::menuDeFila(int fila)
{
    setCurrentCell(fila, 1);
    auto* menu = new QMenu(u"Opciones"_s, this);
    for (const QString& opcion : mOpciones) {
        QAction* accion = menu->addAction(opcion);
        // The option text and row are captured by value because the loop variables are gone when
        // the action fires. mElegida is read at that moment, so a setOpciones call made while the
        // menu is open changes what runs.
        connect(accion, &QAction::triggered, this, [this, fila, opcion] {
            // The row the menu was opened on, whatever was selected meanwhile.
            setCurrentCell(fila, 1);
            if (mElegida)
                mElegida(opcion);
        });
    }
    return menu;
}

int TablaRegistros::currentRow() const
{
    const QModelIndex actual = currentIndex();
    return actual.isValid() ? actual.row() : -1;
}

void TablaRegistros::setCurrentCell(int fila, int columna)
{
    setCurrentIndex(mModelo->index(fila, columna));
}

QString TablaRegistros::encabezado(int columna) const
{
    return mModelo->headerData(columna, Qt::Horizontal).toString();
}

void TablaRegistros::setColumnaElastica(int columna, int minimo)
{
    mElastica = columna;
    mMinimoElastica = minimo;
    // The old figure was measured for another column; it stays at 0 until crecerAContenido
    // measures this one.
    mContenidoElastica = 0;
    // The room left is this column's; a stretched last column would take it.
    horizontalHeader()->setStretchLastSection(false);
    ajustarColumnaElastica();
}

void TablaRegistros::ajustarColumnaElastica()
{
    // A negative column means none was chosen, which is the state during resizes before
    // setColumnaElastica.
    if (mElastica < 0 || isColumnHidden(mElastica))
        return;
    QHeaderView* header = horizontalHeader();
    int otras = 0;
    // Its texts are never cut to make room for the others.
    for (int c = 0; c < header->count(); ++c)
        if (c != mElastica && !header->isSectionHidden(c))
            otras += header->sectionSize(c);
    // With a viewport of 800, other columns taking 500, a minimum of 200 and content needing 250,
    // the column gets 300. If its content needs 350 it gets 350, and the columns together are then
    // wider than the view.
    header->resizeSection(mElastica, std::max({mMinimoElastica, mContenidoElastica, viewport()->width() - otras}));
}

void TablaRegistros::crecerAContenido()
{
    QHeaderView* header = horizontalHeader();
    // Starts at 1 because column 0 holds only the button and keeps its width.
    for (int c = 1; c < columnCount(); ++c) {
        if (isColumnHidden(c))
            continue;
        const int necesario = std::max(header->sectionSizeHint(c), sizeHintForColumn(c));
        // The elastic column's need is only noted here and serves as a lower bound in
        // ajustarColumnaElastica. It is replaced on each call, so this column can become narrower
        // again; another column at 80 that needs 120 grows, and one at 150 stays.
        if (c == mElastica)
            mContenidoElastica = necesario;
        else if (header->sectionSize(c) < necesario)
            header->resizeSection(c, necesario);
    }
    ajustarColumnaElastica();
}

void TablaRegistros::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    ajustarColumnaElastica();
}

// The base version fetches more rows when the bar reaches its end, which is why it is not called.
// Scrolling itself goes through scrollContentsBy and still works.
void TablaRegistros::verticalScrollbarValueChanged(int value)
{
    static_cast<void>(value);
}

void TablaRegistros::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // A click outside the rows has no record to act on.
    if (!index.isValid())
        return QTableView::contextMenuEvent(event);
    abrirMenu(index.row(), event->globalPos());
}

void TablaRegistros::abrirMenu(int fila, const QPoint& global)
{
    QMenu* menu = menuDeFila(fila);
    // popup returns at once, so the menu must outlive this call; it deletes itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}
