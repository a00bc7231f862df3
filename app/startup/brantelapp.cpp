#include "startup/brantelapp.h"

#include "ui/formloader.h"

using namespace Qt::StringLiterals;

BrantelApp::BrantelApp()
{
    forms::loadInto(this, u"main_2.ui"_s);
}
