#pragma once

#include "data/conexion.h"

#include <QMainWindow>

/// The main window.
///
/// Its construction, in order: the form "main_2.ui" loaded onto the window itself; its own
/// Database `db`, brought to the current schema (`update`, with the window as parent of its error
/// box) and completed (`verificar`); the protected environment (`decrypt_env`). Any failure leaves
/// the constructor: the start-up reports it as a fatal start-up error. The window is not shown by
/// the constructor.
class BrantelApp : public QMainWindow
{
    Q_OBJECT

public:
    BrantelApp();

    /// The window's own data-store object.
    Database db;
};
