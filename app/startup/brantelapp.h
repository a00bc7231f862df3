#pragma once

#include <QMainWindow>

/// The main window.
class BrantelApp : public QMainWindow
{
    Q_OBJECT

public:
    BrantelApp();
};
