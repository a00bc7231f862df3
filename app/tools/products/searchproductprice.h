#pragma once

#include <QDialog>

/// The quick price lookup, made once by the main window as `consultarPrecioProducto`.
///
/// Minimal for now: only its title; the search and the price display come with the product tools.
class SearchProductPrice : public QDialog
{
    Q_OBJECT

public:
    SearchProductPrice();
};
