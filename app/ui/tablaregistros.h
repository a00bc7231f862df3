#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <QTableView>
#include <QVariant>

#include <functional>

class QMenu;
class QTableWidget;

/// One row of a record page: the values its cells are shown from, and the id of its record.
struct FilaDeRegistro
{
    /// The row as read (and whatever its page added to it), turned into the texts of columns 1 and
    /// on by the model's Formato; the texts themselves, in column order, when `enTexto` is set.
    QVariantList valores;
    QVariant id;
    bool enTexto = false;
};

/// @brief The rows of a record page, read from their list a page at a time as the view asks.
///
/// The model holds the rows fetched so far as they were read; a cell's text is made when it is
/// asked for (drawn, read), so a fetch costs what its reading costs however long its rows' texts
/// are to make. The list the rows come from is a function that gives the next rows each time it is
/// called (fewer than asked, or none, at its end). Column 0 gives the text "Opción": the view draws
/// the row's button with it there.
class ModeloRegistros final : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// The next rows of the list, at most the number asked for; none once the list is at its end.
    using Fuente = std::function<QList<FilaDeRegistro>(int limite)>;
    /// The text of column @p columna (1 and on) of a row read as @p valores.
    using Formato = std::function<QString(const QVariantList& valores, int columna)>;

    /// The role under which every cell gives its row's record id.
    static constexpr int kIdRole = Qt::UserRole + 1;

    explicit ModeloRegistros(QStringList encabezados, QObject* parent = nullptr);

    /// Drops every row and reads the list @p fuente from its start: the first @p limite rows now,
    /// the next ones each time fetchMore is called. Its rows' cells are shown through @p formato
    /// (without one, value @p columna - 1 of the row as text).
    void cargar(Fuente fuente, int limite, Formato formato = {});
    /// Rows per fetch.
    [[nodiscard]] int limite() const noexcept { return mLimite; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] bool canFetchMore(const QModelIndex& parent) const override;
    /// Appends the next rows of the list; a call that finds none ends the list (finDeLista).
    void fetchMore(const QModelIndex& parent) override;

    /// The text of @p fila at @p columna (empty for column 0 and outside the rows).
    [[nodiscard]] QString texto(int fila, int columna) const;
    [[nodiscard]] QVariant id(int fila) const;
    /// Puts @p textos in place of the texts of @p fila (same number of columns); they show as given.
    void reescribir(int fila, const QStringList& textos);

signals:
    /// A fetch found no further row.
    void finDeLista();

private:
    QStringList mEncabezados;
    QList<FilaDeRegistro> mFilas;
    Fuente mFuente;
    Formato mFormato;
    int mLimite = 50;
    bool mFin = true;
};

/// @brief A record page's table: the rows of a ModeloRegistros, and in column 0 of each row an
/// "Opción" button drawn by the view (no widget per row) whose menu "Opciones" offers the page's
/// choices. The same menu opens with a right click on the row.
///
/// A choice acts on the table's current row: the row of the button or click becomes the current
/// row before the choice runs.
class TablaRegistros final : public QTableView
{
    Q_OBJECT

public:
    explicit TablaRegistros(const QStringList& encabezados, QWidget* parent = nullptr);

    /// Puts a new table in place of the form's @p deFormulario (its layout slot, object name, look and
    /// header texts) and deletes that one.
    static TablaRegistros* reemplazar(QTableWidget* deFormulario);

    [[nodiscard]] ModeloRegistros* modelo() const noexcept { return mModelo; }

    /// The choices of every row's menu, in order, and what runs when one is chosen.
    void setOpciones(const QStringList& opciones, std::function<void(const QString&)> elegida);
    /// The menu of @p fila, made now; @p fila becomes the current row. The caller owns the menu.
    [[nodiscard]] QMenu* menuDeFila(int fila);

    /// The rows fetched so far.
    [[nodiscard]] int rowCount() const { return mModelo->rowCount(); }
    [[nodiscard]] int columnCount() const { return mModelo->columnCount(); }
    /// The current row, -1 when there is none.
    [[nodiscard]] int currentRow() const;
    void setCurrentCell(int fila, int columna);
    [[nodiscard]] QString texto(int fila, int columna) const { return mModelo->texto(fila, columna); }
    [[nodiscard]] QString encabezado(int columna) const;

    /// @p columna takes the width the other shown columns leave in the view, never less than
    /// @p minimo, whenever the view changes size (and when ajustarColumnaElastica is called).
    void setColumnaElastica(int columna, int minimo);
    void ajustarColumnaElastica();
    /// Columns narrower than their header or the rows shown need grow to fit them (none shrinks);
    /// then the elastic column takes what is left.
    void crecerAContenido();

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Paging is the window's: it fetches near the end of the scroll range, once per approach.
    void verticalScrollbarValueChanged(int value) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class DelegadoOpciones;
    void abrirMenu(int fila, const QPoint& global);

    ModeloRegistros* mModelo;
    QStringList mOpciones;
    int mElastica = -1;
    int mMinimoElastica = 0;
    int mContenidoElastica = 0; ///< what the elastic column's header and rows shown need
    std::function<void(const QString&)> mElegida;
};
