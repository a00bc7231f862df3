/*
 * Runs the settings dialog over one database row plus files on disk: the logo, the certificate and
 * the private key. init_dialog loads everything, at construction and again after a restore, and
 * updateData writes the row back; the file buttons act at once, without waiting for a save.
 * campo_rechazado is a separate check that updateData does not run itself, so a caller asks it
 * first. The logo copy helpers throw on failure; the slots turn exceptions into a message box and
 * then redraw the preview or captions from what is on disk.
 */
#include "settings/config.h"

#include "core/slotguard.h"
#include "data/secure.h"
#include "data/version.h"
#include "invoice/credenciales.h"
#include "platform/desktop.h"
#include "platform/prompts.h"
#include "platform/utils.h"
#include "tools/checks/campos.h"
#include "tools/module.h"
#include "ui/formloader.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

// The settings row holds the symbol's text, not its position, so reordering this list leaves saved
// settings valid; changing a symbol's spelling does not.
const QStringList CURRENCY_SYMBOLS{u"$"_s,   u"€"_s,  u"¥"_s, u"£"_s,   u"A$"_s, u"C$"_s,
                                   u"CHF"_s, u"元"_s, u"₹"_s, u"₽"_s, u"R$"_s};

namespace {

const QString kCarpetaLogo = u"assets/img"_s;
// Shared by llenar_campos and updateData: the start date is stored as text, and a date written in
// one format would not parse in another.
const QString kFormatoFecha = u"yyyy-MM-dd"_s;

// A variable that is set but empty counts as unset, so the built-in address still applies.
QUrl direccionAjustada(const char* variable, const QString& predeterminada)
{
    const QString valor = qEnvironmentVariable(variable);
    return QUrl(valor.isEmpty() ? predeterminada : valor);
}

/// A settings switch is on only when it holds the integer 1 (a text "1" or a real is not).
bool activado(const QVariant& valor)
{
    // The type is tested first because toLongLong would also turn the text "1" into 1.
    const int tipo = valor.typeId();
    return (tipo == QMetaType::LongLong || tipo == QMetaType::Int) && valor.toLongLong() == 1;
}

// A null column and a position past the end of the row (QVariantList::value gives an invalid
// variant there) both come out as an empty string.
QString texto(const QVariant& valor)
{
    return valor.isNull() ? QString() : valor.toString();
}

// Expects canonical paths. The added slash stops a sibling with the same prefix from passing:
// "/opt/app/assets" is inside "/opt/app", "/opt/application" is not. An empty path, which Qt
// returns for something that does not exist, is refused.
bool dentroDe(const QString& ruta, const QString& carpeta)
{
    return !ruta.isEmpty() && !carpeta.isEmpty() && (ruta == carpeta || ruta.startsWith(carpeta + u'/'));
}

// toStdString encodes as UTF-8 and the slots decode what() with fromUtf8, so accents in the
// message and in paths survive the trip through the exception.
[[noreturn]] void fallar(const QString& motivo)
{
    throw std::runtime_error(motivo.toStdString());
}

/// The logo's folder under the program folder, created when missing. A folder that resolves
/// outside the program folder (a link placed there) is refused, so the copy never writes elsewhere.
void prepararCarpetaLogo()
{
    const QString carpeta = executable_dir_path(kCarpetaLogo);
    // The folder must exist before the check below, since the canonical path of a missing folder
    // is empty and would be refused. mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(carpeta))
        fallar(u"no se pudo crear la carpeta "_s + QDir::toNativeSeparators(carpeta));
    const QString programa = QDir(executable_dir_path(u"."_s)).canonicalPath();
    if (!dentroDe(QFileInfo(carpeta).canonicalFilePath(), programa))
        fallar(u"la carpeta "_s + QDir::toNativeSeparators(carpeta) + u" no está dentro de la carpeta del programa"_s);
}

/// Copies @p origen, byte for byte, over the logo file. The logo is replaced only once the copy is
/// whole, so a copy that fails leaves the earlier logo as it was.
void copiarLogo(const QString& origen)
{
    prepararCarpetaLogo();
    const QString destino = config::ruta_logo();
    // QSaveFile follows a symbolic link and would write to its target, so a link in the logo's
    // place is removed first and a regular file takes its name.
    if (QFileInfo(destino).isSymLink() && !QFile::remove(destino))
        fallar(u"no se pudo reemplazar "_s + QDir::toNativeSeparators(destino));
    // Also guards the comparison below: a missing file has an empty canonical path, so a missing
    // source and a missing logo would otherwise look like the same file.
    if (!QFileInfo(origen).isFile())
        fallar(u"el archivo "_s + QDir::toNativeSeparators(origen) + u" no existe"_s);
    if (QFileInfo(origen).canonicalFilePath() == QFileInfo(destino).canonicalFilePath())
        return; // the logo itself was chosen: it already holds that image

    QFile entrada(origen);
    if (!entrada.open(QIODevice::ReadOnly))
        fallar(u"no se pudo leer "_s + QDir::toNativeSeparators(origen) + u": "_s + entrada.errorString());
    // Writes go to a temporary file that replaces the logo at commit(). Each exception thrown
    // before that destroys the object uncommitted, which discards the temporary file.
    QSaveFile salida(destino);
    if (!salida.open(QIODevice::WriteOnly))
        fallar(u"no se pudo escribir "_s + QDir::toNativeSeparators(destino) + u": "_s + salida.errorString());
    while (!entrada.atEnd()) {
        // Reads 65536 bytes at a time, so a 150000-byte image takes three rounds: 65536, 65536 and
        // 18928. An empty block with an error set is a failed read, and without this test the loop
        // could go on with no progress.
        const QByteArray bloque = entrada.read(1 << 16);
        if (bloque.isEmpty() && entrada.error() != QFileDevice::NoError)
            fallar(u"no se pudo leer "_s + QDir::toNativeSeparators(origen) + u": "_s + entrada.errorString());
        if (salida.write(bloque) != bloque.size())
            fallar(u"no se pudo escribir "_s + QDir::toNativeSeparators(destino) + u": "_s + salida.errorString());
    }
    // Buffered data may reach the disk only here, so a full disk can still show up at this point
    // even though each write succeeded.
    if (!salida.commit())
        fallar(u"no se pudo escribir "_s + QDir::toNativeSeparators(destino) + u": "_s + salida.errorString());
}

} // namespace

// The order matters: the widgets must be found before they are used, and the combo lists must be
// filled before init_dialog selects stored values in them.
config::config() : mDb(this)
{
    forms::loadInto(this, u"config.ui"_s);
    setWindowTitle(u"Ajustes"_s);
    tomar_widgets();
    mAccTokLabel->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so presses on the help label are caught in eventFilter.
    mAccTokLabel->installEventFilter(this);
    conectar_botones();
    combo();
    init_dialog();
}

// Binds the members to the form's object names. The numbers do not follow the order of the fields
// (lineEdit_5 is the e-mail, lineEdit_4 the telephone), so check the name here before moving or
// renaming a widget in the form.
void config::tomar_widgets()
{
    mConfigtabs = forms::find<QTabWidget>(this, u"configtabs"_s);
    mVersion = forms::find<QLabel>(this, u"version"_s);
    mCheckFact = forms::find<QCheckBox>(this, u"checkFact"_s);
    mNombre = forms::find<QLineEdit>(this, u"lineEdit"_s);
    mRazonSocial = forms::find<QLineEdit>(this, u"lineEdit_2"_s);
    mDireccion = forms::find<QLineEdit>(this, u"lineEdit_3"_s);
    mCorreo = forms::find<QLineEdit>(this, u"lineEdit_5"_s);
    mTelefono = forms::find<QLineEdit>(this, u"lineEdit_4"_s);
    mIva = forms::find<QLineEdit>(this, u"lineEdit_6"_s);
    mCuit = forms::find<QLineEdit>(this, u"lineEdit_7"_s);
    mIibb = forms::find<QLineEdit>(this, u"lineEdit_9"_s);
    mInicioAct = forms::find<QDateEdit>(this, u"dateEdit"_s);
    mSubirlogoBtn = forms::find<QPushButton>(this, u"subirlogoBtn"_s);
    mImagenlogo = forms::find<QLabel>(this, u"logo"_s);
    mEliminarlogoBtn = forms::find<QPushButton>(this, u"eliminarbtn"_s);
    mCheckMP = forms::find<QCheckBox>(this, u"checkMP"_s);
    mAccTok = forms::find<QLineEdit>(this, u"lineEdit_8"_s);
    mBorrarToken = forms::find<QPushButton>(this, u"borrarToken"_s);
    mAccTokLabel = forms::find<QLabel>(this, u"tokenLabel"_s);
    mNombreNegocio = forms::find<QLineEdit>(this, u"nombreNegocio"_s);
    mMoneda = forms::find<QComboBox>(this, u"moneda"_s);
    mIdioma = forms::find<QComboBox>(this, u"idioma"_s);
    mAlerta = forms::find<QWidget>(this, u"alert"_s);
    mWAButton = forms::find<QPushButton>(this, u"WAButton"_s);
    mMailButton = forms::find<QPushButton>(this, u"MailButton"_s);
    mAfipEntorno = forms::find<QComboBox>(this, u"afipEntorno"_s);
    mAfipPuntoVenta = forms::find<QSpinBox>(this, u"afipPuntoVenta"_s);
    mAfipCertificadoBtn = forms::find<QPushButton>(this, u"afipCertificadoBtn"_s);
    mAfipCertificado = forms::find<QLabel>(this, u"afipCertificado"_s);
    mAfipClaveBtn = forms::find<QPushButton>(this, u"afipClaveBtn"_s);
    mAfipClave = forms::find<QLabel>(this, u"afipClave"_s);
    mRespaldo = forms::find<QPushButton>(this, u"respaldo"_s);
    mRestaurar = forms::find<QPushButton>(this, u"restaurar"_s);
    mUpdateConfigBtn = forms::find<QPushButton>(this, u"saveConfig"_s);
    // The token is a secret: it is never shown in clear, whatever the form says.
    mAccTok->setEchoMode(QLineEdit::Password);
}

// Runs once, from the constructor; a second call would connect the slots twice and each click
// would act twice.
void config::conectar_botones()
{
    // contactButtons tells the two buttons apart by the sender, so they reach it directly.
    connect(mWAButton, &QPushButton::clicked, this, &config::contactButtons);
    connect(mMailButton, &QPushButton::clicked, this, &config::contactButtons);
    connect(mRespaldo, &QPushButton::clicked, this, &config::respaldarDB);
    connect(mRestaurar, &QPushButton::clicked, this, &config::restaurarDB);
    connect(mSubirlogoBtn, &QPushButton::clicked, this, &config::subirLogo);
    connect(mEliminarlogoBtn, &QPushButton::clicked, this, &config::eliminar_logo);
    connect(mBorrarToken, &QPushButton::clicked, this, &config::clearAccessToken);
    connect(mAfipCertificadoBtn, &QPushButton::clicked, this, &config::cargarCertificadoAfip);
    connect(mAfipClaveBtn, &QPushButton::clicked, this, &config::cargarClaveAfip);
}

// The name stays .png whatever image was chosen: a JPEG is copied byte for byte under it, and Qt's
// image reader falls back on the content when the suffix does not match.
QString config::ruta_logo()
{
    return executable_dir_path(kCarpetaLogo + u"/logo_empresa.png"_s);
}

QUrl config::contacto_whatsapp()
{
    return direccionAjustada("BRANTEL_SOPORTE_WHATSAPP", u"https://wa.me/5491100000000"_s);
}

QUrl config::contacto_correo()
{
    return direccionAjustada("BRANTEL_SOPORTE_CORREO", u"mailto:soporte@brantel.com.ar"_s);
}

QUrl config::video_tutorial()
{
    return direccionAjustada(
        "BRANTEL_TUTORIAL_MP",
        u"https://www.youtube.com/results?search_query=c%C3%B3mo+obtener+access+token+mercado+pago"_s);
}

void config::combo()
{
    mMoneda->addItems(CURRENCY_SYMBOLS);
    // The second argument is the value saved by updateData and looked up by llenar_afip. The
    // captions can be reworded freely, but changing these values would orphan stored settings. The
    // first entry is also the fallback for an unknown value.
    mAfipEntorno->addItem(u"Homologación (pruebas)"_s, u"homologacion"_s);
    mAfipEntorno->addItem(u"Producción"_s, u"produccion"_s);
}

void config::init_dialog()
{
    mConfigtabs->setCurrentIndex(0);
    mVersion->setText(u"Versión: "_s + version::actual());
    const Rows filas = mDb.get_config();
    // The logo and credential captions come from files, not from the row, so they are refreshed
    // even when the database has no settings row yet.
    mostrar_logo();
    mostrar_credenciales();
    if (filas.isEmpty())
        return;
    llenar_campos(filas.first());
    llenar_afip();
}

// Missing settings fall back to defaults. findData gives -1 for an unknown environment, which max
// turns into 0, the testing entry, so production is not selected by accident. A missing point of
// sale shows as 0, which updateData writes back as null.
void config::llenar_afip()
{
    const AjustesAfip ajustes = mDb.get_config_afip().value_or(AjustesAfip{});
    mAfipEntorno->setCurrentIndex(std::max(0, mAfipEntorno->findData(ajustes.entorno)));
    mAfipPuntoVenta->setValue(static_cast<int>(ajustes.punto_venta.value_or(0)));
}

void config::mostrar_credenciales()
{
    mAfipCertificado->setText(credenciales::hay_certificado() ? u"Certificado cargado"_s : u"Sin certificado"_s);
    mAfipClave->setText(credenciales::hay_clave() ? u"Clave privada cargada"_s : u"Sin clave privada"_s);
}

// A cancelled file dialog gives an empty name and stores nothing. The caption is refreshed on
// success, cancel and failure alike, so it reflects the stored file and not the attempt.
void config::cargarCertificadoAfip()
{
    try {
        const QString elegido =
            prompts::current().openFileName(this, u"Seleccionar certificado de AFIP"_s, ruta_predeterminada(),
                                            u"Certificados (*.crt *.pem);;Todos los archivos (*)"_s);
        if (!elegido.isEmpty())
            credenciales::guardar_certificado(elegido);
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Atención!"_s, u"No se pudo guardar el certificado: "_s + QString::fromUtf8(e.what()));
    }
    mostrar_credenciales();
}

// Same course as cargarCertificadoAfip, but for the private key; the two are stored separately, so
// one can be present without the other.
void config::cargarClaveAfip()
{
    try {
        const QString elegido =
            prompts::current().openFileName(this, u"Seleccionar clave privada de AFIP"_s, ruta_predeterminada(),
                                            u"Claves (*.key *.pem);;Todos los archivos (*)"_s);
        if (!elegido.isEmpty())
            credenciales::guardar_clave(elegido);
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Atención!"_s,
                         u"No se pudo guardar la clave privada: "_s + QString::fromUtf8(e.what()));
    }
    mostrar_credenciales();
}

// The numbers are column positions in the row that get_config returns, so a change in that query's
// column order must be made here too. They differ from the order in which updateData sends the
// values: the tax number iibb is read at 9 but sent at 7.
void config::llenar_campos(const QVariantList& fila)
{
    mCheckFact->setChecked(activado(fila.value(0)));
    mIdioma->setCurrentText(texto(fila.value(14)));
    mNombreNegocio->setText(texto(fila.value(12)));
    mMoneda->setCurrentText(texto(fila.value(13)));
    mNombre->setText(texto(fila.value(1)));
    mRazonSocial->setText(texto(fila.value(2)));
    mDireccion->setText(texto(fila.value(3)));
    mCorreo->setText(texto(fila.value(4)));
    mTelefono->setText(texto(fila.value(5)));
    mIva->setText(texto(fila.value(6)));
    mCuit->setText(texto(fila.value(7)));
    // Text that is not a valid date in kFormatoFecha leaves the widget's date alone: "2024-03-01"
    // is shown, "01/03/2024" or an empty column is not.
    const QDate inicio = QDate::fromString(texto(fila.value(8)), kFormatoFecha);
    if (inicio.isValid())
        mInicioAct->setDate(inicio);
    mIibb->setText(texto(fila.value(9)));
    mCheckMP->setChecked(activado(fila.value(10)));
    // The data store hands the token over in clear (it keeps it protected).
    mAccTok->setText(texto(fila.value(11)));
    mAlerta->hide();
}

// Checks the fields as they stand on screen and writes nothing; it does move the current tab and
// the focus when it refuses one.
std::optional<QString> config::campo_rechazado()
{
    struct Regla
    {
        QLineEdit* campo;
        bool aceptado;
        QString motivo;
    };
    // The conditions are all evaluated while the table is built, and the order decides which
    // message comes first. The token has two rules: it may not be empty while Mercado Pago is on,
    // and a token can be kept only if the encryption key is available, even with Mercado Pago off.
    const Regla reglas[] = {
        {mAccTok, mCheckMP->checkState() == Qt::Unchecked || !mAccTok->text().isEmpty(),
         u"Para activar Mercado Pago ingresá el token de acceso"_s},
        {mAccTok, mAccTok->text().isEmpty() || Encrypt::hay_clave(), QString::fromUtf16(kFaltaClave)},
        {mCuit, campos::valido(campos::Tipo::Cuit, mCuit->text()), u"El CUIT no es válido"_s},
        {mCorreo, campos::valido(campos::Tipo::Email, mCorreo->text()), u"El correo no es válido"_s},
        {mTelefono, campos::valido(campos::Tipo::Telefono, mTelefono->text()), u"El teléfono no es válido"_s},
    };
    for (const Regla& regla : reglas) {
        if (regla.aceptado)
            continue;
        // Finds the tab page that holds the field and switches to it before setFocus, because a
        // widget on a hidden page cannot take the focus right away.
        for (int i = 0; i < mConfigtabs->count(); ++i)
            if (mConfigtabs->widget(i)->isAncestorOf(regla.campo))
                mConfigtabs->setCurrentIndex(i);
        regla.campo->setFocus();
        return regla.motivo;
    }
    return std::nullopt;
}

bool config::updateData()
{
    // Stored as the integers 1 and 0, the form that activado requires when the row is read back.
    const int facturacion = mCheckFact->checkState() != Qt::Unchecked ? 1 : 0;
    int mercadoPago = 0;
    if (mCheckMP->checkState() != Qt::Unchecked && !mAccTok->text().isEmpty())
        mercadoPago = 1;
    else
        mCheckMP->setChecked(false);

    // The values are positional and must keep the order that Database::update_config expects. A
    // point of sale of 0 means none was entered and goes out as a null, while 3 goes out as 3.
    const QVariantList datos{mNombre->text(),
                             mRazonSocial->text(),
                             mDireccion->text(),
                             mCorreo->text(),
                             mTelefono->text(),
                             mIva->text(),
                             mCuit->text(),
                             mIibb->text(),
                             facturacion,
                             mercadoPago,
                             mAccTok->text(),
                             mNombreNegocio->text(),
                             mMoneda->currentText(),
                             mIdioma->currentText(),
                             mInicioAct->date().toString(kFormatoFecha),
                             mAfipEntorno->currentData(),
                             mAfipPuntoVenta->value() > 0 ? QVariant(mAfipPuntoVenta->value()) : QVariant()};
    // The flag is inverted from the usual sense: true means the write failed.
    const bool error = mDb.update_config(datos);
    mConfigtabs->setCurrentIndex(0);
    return error;
}

// Derives the whole logo area from whether the file exists, so the slots call it after each
// attempt instead of tracking state.
void config::mostrar_logo()
{
    const QString ruta = ruta_logo();
    if (!QFileInfo::exists(ruta)) {
        mSubirlogoBtn->setText(u"Subir logo"_s);
        mEliminarlogoBtn->hide();
        mImagenlogo->clear();
        return;
    }
    mSubirlogoBtn->setText(u"Elegir otro"_s);
    mEliminarlogoBtn->show();
    // Read through QImage: QPixmap's own loader caches by name and time, and could show the
    // previous logo after a replacement within the same second.
    const QImage imagen(ruta);
    // A file that exists but cannot be decoded clears the preview, yet the remove button stays
    // visible so the user can still delete it. A readable image is fitted into 100 by 100 keeping
    // its proportions: 400x200 becomes 100x50.
    if (imagen.isNull())
        mImagenlogo->clear();
    else
        mImagenlogo->setPixmap(
            QPixmap::fromImage(imagen).scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Cancelling changes nothing, and a failure in copiarLogo arrives here as an exception and becomes
// a warning.
void config::subirLogo()
{
    try {
        const QString elegido = prompts::current().openFileName(this, u"Seleccionar logo"_s, ruta_predeterminada(),
                                                                u"Archivos de imagen (*.png *.jpg *.jpeg)"_s);
        if (!elegido.isEmpty())
            copiarLogo(elegido);
    } catch (const std::exception& e) {
        prompts::warning(this, u"¡Atención!"_s, u"No se pudo guardar el logo: "_s + QString::fromUtf8(e.what()));
    }
    mostrar_logo();
}

void config::eliminar_logo()
{
    const QString ruta = ruta_logo();
    // A logo that is already gone is not an error; the warning appears only when an existing file
    // resists deletion.
    if (QFileInfo(ruta).exists() && !QFile::remove(ruta))
        prompts::warning(this, u"¡Atención!"_s, u"No se pudo eliminar el logo "_s + QDir::toNativeSeparators(ruta));
    mostrar_logo();
}

void config::respaldarDB()
{
    mDb.realizar_backup(this);
}

// Without a completed restore it returns early, so neither the refill nor the signal happens. The
// refill comes before the signal, so listeners run after this dialog has been reloaded.
void config::restaurarDB()
{
    if (!mDb.restaurar_backup())
        return;
    slotguard::run(this, [this] { init_dialog(); });
    emit base_restaurada();
}

// The Mercado Pago switch is left as it was. If it is still on, campo_rechazado refuses the empty
// token, and updateData called directly would switch it off.
void config::clearAccessToken()
{
    mAccTok->clear();
}

// sender() is null when this is called directly rather than through a signal; then neither branch
// matches and nothing opens.
void config::contactButtons()
{
    if (sender() == mWAButton)
        desktop::openUrl(contacto_whatsapp());
    else if (sender() == mMailButton)
        desktop::openUrl(contacto_correo());
}

void config::on_label_clicked(QMouseEvent* /*event*/)
{
    desktop::openUrl(video_tutorial());
}

// Returning true consumes the press, so the label does not process it. Other events, and those of
// other watched objects, go on to QDialog. The second press of a double click arrives as a
// different event type, so the tutorial opens once.
bool config::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mAccTokLabel && event->type() == QEvent::MouseButtonPress) {
        on_label_clicked(static_cast<QMouseEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void config::closeEvent(QCloseEvent* event)
{
    // Nothing is reset or saved: the next opening fills the dialog again.
    QDialog::closeEvent(event);
}
