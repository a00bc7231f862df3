// The main window's settings slots.
#include "startup/brantelapp.h"

#include "tools/settings/config.h"

void BrantelApp::config_dialog()
{
    config->init_dialog();
    config->show();
    config->raise();
}

void BrantelApp::actualizar_config()
{
    // Saving needs the settings dialog's fields, which come with the settings dialog.
}
