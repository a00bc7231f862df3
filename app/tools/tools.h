#pragma once

#include "data/conexion.h"
#include "tools/dialogs/traducir.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <optional>

/// The shared utility object that the main window and the record, sale, quote, current-account and
/// voucher windows each make for themselves. It holds its own data-store object and its own yes/no
/// question builder, and offers the input checks that the add and edit dialogs of products,
/// customers and suppliers run while the user types. GUI thread only.
class Tools : public QObject
{
    Q_OBJECT

public:
    /// @param mainwindow the window that made it (not owned; may be nullptr): the main window, the
    ///        sale window and the current-account window pass themselves, the dialogs pass nothing.
    explicit Tools(QWidget* mainwindow = nullptr);

    /// @brief Checks @p entrie as the caller's field needs (nothing is trimmed):
    /// - "codigo": whether no product has the code @p entrie in upper case (the code is free);
    /// - "numero": whether @p entrie is one or more digits (any Unicode digit, superscripts included;
    ///   a sign, "." or ",", a blank or a separator is not);
    /// - "email": whether @p entrie holds "@" and ".", anywhere.
    /// Callers colour the field green for true and red otherwise.
    /// @param type one of the three names, exactly (case-sensitive).
    /// @return the answer; no value for any other @p type, and for "codigo" when the lookup itself
    ///         fails (the database cannot be read: its error is on standard output), since the code
    ///         is then not known to be free.
    std::optional<bool> check_inputs(const QString& entrie, const QString& type = {});

    /// @brief Writes the products ("productos"), the sales (any other @p Flag) or the current account
    /// of the customer @p client_id named @p client_name ("cuenta corriente") to a CSV file.
    /// Minimal for now: nothing is written yet (the CSV export completes it).
    void exportar(const QString& Flag, const QString& client_name = {}, const QVariant& client_id = {});

    /// @brief Imports products from a CSV file (@p Flag "productos").
    /// Minimal for now: nothing is imported yet (the CSV import completes it).
    /// @return true when an import completed.
    bool importar(const QString& Flag);

    [[nodiscard]] QWidget* mainwindow() const noexcept { return mMainwindow; }
    [[nodiscard]] Database& db() noexcept { return mDb; }
    [[nodiscard]] Traducir& traducir() noexcept { return mTraducir; }

private:
    QPointer<QWidget> mMainwindow;
    Database mDb;
    Traducir mTraducir;
};
