// The file choosers as the shop sees them: Qt's own dialogs with the catalogues the program
// installs, opened through the program's prompter with the start folders the program gives.
#include "platform/prompts.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "tools/dialogs/translate.h"
#include "tools/module.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

/// Every text @p dialogo shows or holds for its views, menus and tooltips.
QStringList textos(QWidget* dialogo)
{
    QStringList t{dialogo->windowTitle()};
    for (const QWidget* w : dialogo->findChildren<QWidget*>())
        t << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->whatsThis();
    for (const QLabel* l : dialogo->findChildren<QLabel*>())
        t << l->text();
    for (const QAbstractButton* b : dialogo->findChildren<QAbstractButton*>())
        t << b->text();
    for (const QLineEdit* e : dialogo->findChildren<QLineEdit*>())
        t << e->text() << e->placeholderText();
    for (const QComboBox* c : dialogo->findChildren<QComboBox*>())
        for (int i = 0; i < c->count(); ++i)
            t << c->itemText(i);
    for (const QAction* a : dialogo->findChildren<QAction*>())
        t << a->text() << a->toolTip();
    for (const QAbstractItemView* v : dialogo->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* m = v->model();
        if (m == nullptr)
            continue;
        for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
            t << m->headerData(c, Qt::Horizontal).toString();
        for (int r = 0; r < m->rowCount(v->rootIndex()); ++r)
            for (int c = 0; c < m->columnCount(v->rootIndex()); ++c)
                t << m->index(r, c, v->rootIndex()).data().toString()
                  << m->index(r, c, v->rootIndex()).data(Qt::ToolTipRole).toString();
    }
    t.removeAll(QString());
    return t;
}

/// The text of column @p columna (1 size, 2 kind, 3 last change) of the entry @p nombre of the
/// detail list.
QString celda(QWidget* dialogo, const QString& nombre, int columna)
{
    const auto* lista = dialogo->findChild<QTreeView*>(u"treeView"_s);
    const QAbstractItemModel* m = lista->model();
    for (int r = 0; r < m->rowCount(lista->rootIndex()); ++r)
        if (m->index(r, 0, lista->rootIndex()).data().toString() == nombre)
            return m->index(r, columna, lista->rootIndex()).data().toString();
    return u"(sin «"_s + nombre + u"»)"_s;
}

QString tipoDe(QWidget* dialogo, const QString& nombre)
{
    return celda(dialogo, nombre, 2);
}

struct Visto
{
    QString nombreInicial; ///< the file name field as the dialog opened
    QString etiquetaNombre;
    QString etiquetaTipo;
    QStringList columnas;
    QString tipoCarpeta;
    QString fechaCarpeta; ///< the last change of the folder
    QString tamanoLista;  ///< the size of a CSV file of 1 536 bytes, where the dialog lists it
    QString reemplazar;   ///< the question asked before a save over an existing file
    QStringList todos;
};

/// Reads @p dialogo as it opened, then shows it the working folder (a folder and a CSV file in it),
/// reads it again and cancels it. A save dialog is first told to save over the CSV file: the
/// question it asks is kept and answered no.
void leer(QWidget* dialogo, Visto& visto)
{
    auto* archivos = dialogo->findChild<QFileSystemModel*>();
    auto* fd = qobject_cast<QFileDialog*>(dialogo);
    ASSERT_NE(archivos, nullptr);
    ASSERT_NE(fd, nullptr);
    visto.nombreInicial = dialogo->findChild<QLineEdit*>(u"fileNameEdit"_s)->text();
    visto.todos << textos(dialogo);

    const QString trabajo = QDir::currentPath();
    fd->setDirectory(trabajo);
    ASSERT_TRUE(QTest::qWaitFor([&] { return archivos->rowCount(archivos->index(trabajo)) >= 2; }, 10000));
    // The kinds and dates come in the background after the names.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tipoDe(dialogo, u"carpeta"_s) != QString(); }, 10000));
    visto.etiquetaNombre = dialogo->findChild<QLabel*>(u"fileNameLabel"_s)->text();
    visto.etiquetaTipo = dialogo->findChild<QLabel*>(u"fileTypeLabel"_s)->text();
    const auto* lista = dialogo->findChild<QTreeView*>(u"treeView"_s);
    for (int c = 0; c < lista->header()->count(); ++c)
        visto.columnas << lista->model()->headerData(c, Qt::Horizontal).toString();
    visto.tipoCarpeta = tipoDe(dialogo, u"carpeta"_s);
    visto.fechaCarpeta = celda(dialogo, u"carpeta"_s, 3);
    visto.tamanoLista = celda(dialogo, u"grande.csv"_s, 1);
    visto.todos << textos(dialogo);

    if (fd->acceptMode() == QFileDialog::AcceptSave) {
        auto* pregunta = new QTimer(dialogo);
        pregunta->setInterval(10);
        QObject::connect(pregunta, &QTimer::timeout, dialogo, [&visto, pregunta] {
            if (auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                pregunta->stop();
                visto.reemplazar = caja->text();
                caja->reject();
            }
        });
        pregunta->start();
        dialogo->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(u"lista.csv"_s);
        QMetaObject::invokeMethod(fd, "accept", Qt::DirectConnection);
    }
    fd->reject();
}

struct Caso
{
    const char* nombre;
    std::function<QString()> abrir;
    QString etiquetaNombre;
    bool guarda = false;
    QString tamanoLista = u"(sin «grande.csv»)"_s; ///< listed by the CSV dialogs only
};

TEST(DialogosDeArchivo, HablanComoElNegocioYNoProponenDocuments)
{
    QDir().mkpath(u"carpeta"_s);
    QDir().mkpath(u"data/backup"_s);
    testkit::writeFile(testkit::workDir() / "lista.csv", "CODIGO\n");
    testkit::writeFile(testkit::workDir() / "grande.csv", std::string(1536, 'x'));
    testkit::writeFile(testkit::workDir() / "data" / "backup" / "data_2026-12-17.db", "x");
    Translate translate;
    translate.setup_translation(QString::fromStdString((testkit::programDir() / "translations").string()));
    ASSERT_TRUE(translate.instalada());
    prompts::install(nullptr); // the dialogs the program shows, not the test's script
    const auto filtroCsv = u"Archivos CSV (*.csv)"_s;

    const Caso casos[] = {
        {"exportar",
         [&] {
             return prompts::current().saveFileName(nullptr, u"Guardar archivo CSV"_s,
                                                    ruta_predeterminada() + u"/productos.csv"_s, filtroCsv);
         },
         u"&Nombre de archivo:"_s, true, u"1,5 kB"_s},
        {"importar",
         [&] {
             return prompts::current().openFileName(nullptr, u"Importar desde CSV"_s, ruta_predeterminada(), filtroCsv);
         },
         u"&Nombre de archivo:"_s, false, u"1,5 kB"_s},
        {"carpeta del PDF",
         [] {
             return prompts::current().existingDirectory(nullptr, u"Seleccionar carpeta para guardar el PDF"_s,
                                                         carpeta_documentos(u"carpeta_comprobantes"_s));
         },
         u"Carpeta:"_s},
        {"respaldo",
         [] {
             return prompts::current().openNewestFirst(nullptr, u"Seleccionar archivo de respaldo"_s, u"data/backup"_s,
                                                       u"Archivos de respaldo (*.db)"_s);
         },
         u"&Nombre de archivo:"_s},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Visto visto;
        testkit::whenModal([&visto](QWidget* dialogo) { leer(dialogo, visto); });
        EXPECT_EQ(caso.abrir(), QString());

        EXPECT_EQ(visto.etiquetaNombre, caso.etiquetaNombre);
        EXPECT_EQ(visto.etiquetaTipo, u"Tipo de archivo:"_s);
        EXPECT_EQ(visto.columnas, (QStringList{u"Nombre"_s, u"Tamaño"_s, u"Tipo"_s, u"Última modificación"_s}));
        EXPECT_EQ(visto.tipoCarpeta, u"Carpeta"_s);
        // Dates and sizes as the shop writes them, whatever the computer's own form.
        EXPECT_EQ(visto.fechaCarpeta, QFileInfo(u"carpeta"_s).lastModified().toString(u"dd/MM/yyyy HH:mm"_s));
        EXPECT_EQ(visto.tamanoLista, caso.tamanoLista);
        // A missing start folder is never proposed as the name to choose.
        EXPECT_EQ(visto.nombreInicial, caso.guarda ? u"productos.csv"_s : QString());
        if (caso.guarda) {
            EXPECT_EQ(visto.reemplazar, u"lista.csv ya existe.\n¿Querés reemplazarlo?"_s);
        }
        ASSERT_FALSE(visto.todos.isEmpty());
        // Spain's words and English left over: the shop says archivo and carpeta.
        for (const QString& texto : std::as_const(visto.todos))
            for (const QString& prohibido : {u"fichero"_s, u"Fichero"_s, u"Folder"_s, u"Documents"_s, u"irectorio"_s})
                EXPECT_FALSE(texto.contains(prohibido)) << texto.toStdString();
    }
    prompts::install(&testkit::prompter());
}

} // namespace
