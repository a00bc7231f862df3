#pragma once

#include <QDialog>

/// The category manager, made once by the main window as `categorias`.
///
/// Minimal for now: only its title; the category list and its edits come with the product tools.
class Categorias : public QDialog
{
    Q_OBJECT

public:
    Categorias();
};
