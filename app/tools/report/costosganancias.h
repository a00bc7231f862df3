#pragma once

#include <QDialog>

/// The costs-and-profits report, made anew by the main window at every opening.
///
/// Minimal for now: only its title; the inventory figures come with the report.
class CostosGanancias : public QDialog
{
    Q_OBJECT

public:
    CostosGanancias();

    /// The opening state (the "entradas" basis and its figures); nothing to show yet.
    void inicio_ventana();
};
