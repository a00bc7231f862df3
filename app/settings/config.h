#pragma once

#include "data/conexion.h"

#include <QDialog>

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QDateEdit;
class QEvent;
class QLabel;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QWidget;

/// The currency symbols offered by the first-run dialog and the settings dialog, in order: "$"
/// first, "R$" last. The chosen symbol itself is stored in the settings row.
extern const QStringList CURRENCY_SYMBOLS;

/// The settings dialog "Ajustes" (form "config.ui"): the single settings row of the database
/// (business and tax data, start of activities, the invoicing and MercadoPago switches, the
/// MercadoPago access token, shop name, currency, language, the tax authority's environment and
/// point of sale), the business's certificate and key for the tax authority, the business logo, backup and restore
/// of the database, and the maker's support contacts.
///
/// The main window makes it once, without parent (a modeless top-level window), fills it again at
/// every opening (init_dialog) and connects updateConfigBtn() to its own save slot, which calls
/// updateData() and closes the dialog only when the row was written.
///
/// The access token is a secret: the field shows it masked, and the data store keeps it only as a
/// Fernet token (Database::update_config protects it; a plain token left by an older version is
/// protected at the next save). GUI thread only.
class config : public QDialog
{
    Q_OBJECT

public:
    /// Loads the form, connects the buttons, fills the currency list and the fields.
    /// @throw FormError when the form or one of its widgets is missing; DatabaseError when the
    ///        database file cannot be opened.
    config();

    /// The logo that the PDF documents print: "assets/img/logo_empresa.png" under the program folder.
    [[nodiscard]] static QString ruta_logo();

    /// The maker's support contacts and the tutorial on the MercadoPago access token: the
    /// environment values BRANTEL_SOPORTE_WHATSAPP, BRANTEL_SOPORTE_CORREO and BRANTEL_TUTORIAL_MP
    /// (the program folder's ".env" can set them), else the built-in addresses.
    [[nodiscard]] static QUrl contacto_whatsapp();
    [[nodiscard]] static QUrl contacto_correo();
    [[nodiscard]] static QUrl video_tutorial();

    /// Appends the currency symbols, in order, to `moneda`; run once, by the constructor.
    void combo();

    /// Fills the dialog from the stored settings, discarding unsaved edits: first tab, version
    /// label, logo, then every field from the settings row (nothing more when there is no row).
    /// @throw DatabaseError when the database file cannot be opened.
    void init_dialog();

    /// The first field that a save must refuse, with the text that says which, and the field is
    /// brought into view with the focus: MercadoPago switched on with an empty token, a CUIT that is
    /// not 11 digits with their check digit, an e-mail or a telephone that the contact dialogs would
    /// refuse (an empty CUIT, e-mail or telephone is accepted). Nothing when the save may go on.
    [[nodiscard]] std::optional<QString> campo_rechazado();

    /// Writes the fields into the settings row. MercadoPago stays on only with a token (an
    /// unchecked box is shown when it was switched off for want of one). Shows the first tab.
    /// @return the error flag of Database::update_config: false when written, true when nothing
    ///         was (the fields keep what the user entered).
    [[nodiscard]] bool updateData();

    /// Asks for an image and copies it, unchanged, over the logo file; the preview, the caption
    /// and the remove button follow. A copy that fails is reported and leaves the earlier logo.
    void subirLogo();
    /// Deletes the logo file; the preview, the caption and the remove button follow.
    void eliminar_logo();

    /// Backs the database up (boxes over this dialog).
    void respaldarDB();
    /// Restores a chosen backup (checked, with a safety copy of the live data). After a restore the
    /// dialog fills itself from the restored settings and emits base_restaurada(), so that no window
    /// keeps showing, or later saves back, what the old database held.
    void restaurarDB();

    /// Asks for the business's certificate of the tax authority, or its private key, and copies it
    /// (checked, whole, readable by the user alone) into the user's folder; the caption follows. A
    /// file that is no certificate or key is refused with a message and the earlier file stays.
    void cargarCertificadoAfip();
    void cargarClaveAfip();

    /// Empties the token field; nothing is written until the next save.
    void clearAccessToken();
    /// Opens the WhatsApp or the e-mail contact, by the button that sent the signal.
    void contactButtons();
    /// Opens the tutorial video; any mouse button on the token's help label.
    void on_label_clicked(QMouseEvent* event);

    [[nodiscard]] Database& db() noexcept { return mDb; }

    [[nodiscard]] QTabWidget* configtabs() const noexcept { return mConfigtabs; }
    [[nodiscard]] QLabel* version() const noexcept { return mVersion; }
    [[nodiscard]] QCheckBox* checkFact() const noexcept { return mCheckFact; }
    [[nodiscard]] QLineEdit* nombre() const noexcept { return mNombre; }
    [[nodiscard]] QLineEdit* razonSocial() const noexcept { return mRazonSocial; }
    [[nodiscard]] QLineEdit* direccion() const noexcept { return mDireccion; }
    [[nodiscard]] QLineEdit* correo() const noexcept { return mCorreo; }
    [[nodiscard]] QLineEdit* telefono() const noexcept { return mTelefono; }
    [[nodiscard]] QLineEdit* iva() const noexcept { return mIva; }
    [[nodiscard]] QLineEdit* cuit() const noexcept { return mCuit; }
    [[nodiscard]] QLineEdit* iibb() const noexcept { return mIibb; }
    [[nodiscard]] QDateEdit* inicioAct() const noexcept { return mInicioAct; }
    [[nodiscard]] QPushButton* subirlogoBtn() const noexcept { return mSubirlogoBtn; }
    [[nodiscard]] QLabel* imagenlogo() const noexcept { return mImagenlogo; }
    [[nodiscard]] QPushButton* eliminarlogoBtn() const noexcept { return mEliminarlogoBtn; }
    [[nodiscard]] QCheckBox* checkMP() const noexcept { return mCheckMP; }
    [[nodiscard]] QLineEdit* accTok() const noexcept { return mAccTok; }
    [[nodiscard]] QPushButton* borrarToken() const noexcept { return mBorrarToken; }
    [[nodiscard]] QLabel* accTokLabel() const noexcept { return mAccTokLabel; }
    [[nodiscard]] QLineEdit* nombreNegocio() const noexcept { return mNombreNegocio; }
    [[nodiscard]] QComboBox* moneda() const noexcept { return mMoneda; }
    [[nodiscard]] QComboBox* idioma() const noexcept { return mIdioma; }
    [[nodiscard]] QWidget* alerta() const noexcept { return mAlerta; }
    [[nodiscard]] QPushButton* WAButton() const noexcept { return mWAButton; }
    [[nodiscard]] QPushButton* MailButton() const noexcept { return mMailButton; }
    [[nodiscard]] QComboBox* afipEntorno() const noexcept { return mAfipEntorno; }
    [[nodiscard]] QSpinBox* afipPuntoVenta() const noexcept { return mAfipPuntoVenta; }
    [[nodiscard]] QPushButton* afipCertificadoBtn() const noexcept { return mAfipCertificadoBtn; }
    [[nodiscard]] QLabel* afipCertificado() const noexcept { return mAfipCertificado; }
    [[nodiscard]] QPushButton* afipClaveBtn() const noexcept { return mAfipClaveBtn; }
    [[nodiscard]] QLabel* afipClave() const noexcept { return mAfipClave; }
    [[nodiscard]] QPushButton* respaldo() const noexcept { return mRespaldo; }
    [[nodiscard]] QPushButton* restaurar() const noexcept { return mRestaurar; }
    /// The save button ("Guardar", form widget `saveConfig`); the main window connects it.
    [[nodiscard]] QPushButton* updateConfigBtn() const noexcept { return mUpdateConfigBtn; }

signals:
    /// A backup replaced the live database: the owner reloads what its windows show.
    void base_restaurada();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tomar_widgets();
    void conectar_botones();
    /// Caption, preview and remove button as the logo file on disk says.
    void mostrar_logo();
    void llenar_campos(const QVariantList& fila);
    void llenar_afip();
    /// The captions of the certificate and key, as the files on disk say.
    void mostrar_credenciales();

    Database mDb;
    QTabWidget* mConfigtabs = nullptr;
    QLabel* mVersion = nullptr;
    QCheckBox* mCheckFact = nullptr;
    QLineEdit* mNombre = nullptr;
    QLineEdit* mRazonSocial = nullptr;
    QLineEdit* mDireccion = nullptr;
    QLineEdit* mCorreo = nullptr;
    QLineEdit* mTelefono = nullptr;
    QLineEdit* mIva = nullptr;
    QLineEdit* mCuit = nullptr;
    QLineEdit* mIibb = nullptr;
    QDateEdit* mInicioAct = nullptr;
    QPushButton* mSubirlogoBtn = nullptr;
    QLabel* mImagenlogo = nullptr;
    QPushButton* mEliminarlogoBtn = nullptr;
    QCheckBox* mCheckMP = nullptr;
    QLineEdit* mAccTok = nullptr;
    QPushButton* mBorrarToken = nullptr;
    QLabel* mAccTokLabel = nullptr;
    QLineEdit* mNombreNegocio = nullptr;
    QComboBox* mMoneda = nullptr;
    QComboBox* mIdioma = nullptr;
    QWidget* mAlerta = nullptr;
    QPushButton* mWAButton = nullptr;
    QPushButton* mMailButton = nullptr;
    QComboBox* mAfipEntorno = nullptr;
    QSpinBox* mAfipPuntoVenta = nullptr;
    QPushButton* mAfipCertificadoBtn = nullptr;
    QLabel* mAfipCertificado = nullptr;
    QPushButton* mAfipClaveBtn = nullptr;
    QLabel* mAfipClave = nullptr;
    QPushButton* mRespaldo = nullptr;
    QPushButton* mRestaurar = nullptr;
    QPushButton* mUpdateConfigBtn = nullptr;
};
