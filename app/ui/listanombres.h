#pragma once

#include "data/rows.h"

class QListWidget;

/// The product lists of the search dialogs: a name per entry, the product's id as its data.
namespace listanombres {

/// Replaces the entries of @p list with one entry per row of @p rows, in order: the text of the
/// row's value @p texto, the row's value @p dato as the entry's Qt::UserRole data.
///
/// All entries go in at once, so a shop's whole catalogue (100,000 products) fills the list in
/// time proportional to its size rather than one insertion of the view per entry.
void llenar(QListWidget* list, const Rows& rows, int texto, int dato);

} // namespace listanombres
