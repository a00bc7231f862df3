#pragma once

#include <QDialog>
#include <QString>
#include <QVariant>

/// The customer current-account ledger, made once by the main window as `cuentaCorriente`.
///
/// Minimal for now: its title and the customer it was last opened for; the movements, payments and
/// the products of each sale come with the current accounts.
class cuentaCorriente : public QDialog
{
    Q_OBJECT

public:
    cuentaCorriente();

    /// Prepares the ledger of the customer @p id named @p name; for now they are only kept (and shown
    /// in the title).
    void init_dialog(const QVariant& id, const QString& name);

    [[nodiscard]] const QVariant& cliente_id() const noexcept { return mId; }
    [[nodiscard]] const QString& cliente() const noexcept { return mNombre; }

private:
    QVariant mId;
    QString mNombre;
};
