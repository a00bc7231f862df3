/*
 * Sends each URL to a replaceable opener, looked up anew on every call.
 */
#include "platform/desktop.h"

#include <QDesktopServices>
#include <QUrl>

namespace desktop {

namespace {

class QtOpener final : public Opener
{
public:
    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

Opener* installed = nullptr;

} // namespace

Opener& current()
{
    // Static, so the reference returned stays valid after the call.
    static QtOpener qtOpener;
    return installed != nullptr ? *installed : qtOpener;
}

void install(Opener* opener)
{
    installed = opener;
}

bool openUrl(const QUrl& url)
{
    return current().openUrl(url);
}

} // namespace desktop
