#pragma once

// Internal to app/data: the electronic invoices that a restore keeps. The tax authority's records
// outlive any restore, so the shop's must too.

#include <QString>

#include <stdexcept>

namespace sqlite_util {
class Conexion;
}

namespace restauracion {

/// The copy holds other sales under the numbers of invoiced sales that the live file can no longer
/// give: restoring it would leave those invoices on sales that are not theirs. The text, in Spanish,
/// names the invoices.
class VentasAjenas : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

/// @brief Carries into the prepared copy of a backup at @p copia every electronic-invoice row of
/// the live database @p viva (authorised and pending, in either environment) that the copy does not
/// hold as it is, each together with its own sale, in one transaction of the copy.
///
/// - An invoice of the live file replaces a row of the copy that holds its sale or its number in
///   the same environment (the live file knows what happened since the backup).
/// - The invoice's sale comes with it when the copy lacks it: its lines (lowering the stock of their
///   products as the sale did), its current-account movements (the customer's kept balance
///   follows) and its customer (the copy's when it has the same one, id and name; else a new row).
///   A different sale of the copy under the same number moves to the next free number with its
///   lines, account movements and invoices.
/// - A sale the live file cannot give (a damaged page) is made again from what its invoice stored:
///   lines, rates, totals, payment and receiver, under its own number, with the movements the live
///   file can still give. When the copy already holds that invoice's sale, the invoice goes on it.
/// - Later sales are numbered after all of them.
/// - Carrying again finds nothing new: the call may be repeated.
///
/// A live file that is damaged is read as far as it can be: when even its invoices cannot be read,
/// nothing is carried (the restore keeps the file itself as its safety copy).
/// @return how many invoices the copy did not hold as the live file does (those issued or settled
///         after the backup).
/// @throw VentasAjenas, before anything is written, when the copy holds a different sale under the
///        number of an invoiced sale the live file cannot give.
/// @throw SQLite::Exception or DatabaseError when the live file cannot be read for another reason
///        than damage, or the copy cannot be written; the copy is then as it was.
int conservarFacturas(sqlite_util::Conexion& copia, const QString& viva);

} // namespace restauracion
