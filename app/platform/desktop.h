#pragma once

class QUrl;

/// Opening a file or a link with the desktop (the associated program, the web browser).
namespace desktop {

class Opener
{
public:
    virtual ~Opener() = default;
    /// Returns false when the desktop could not open it.
    virtual bool openUrl(const QUrl& url) = 0;
};

/// The opener in force: the one installed, else QDesktopServices.
Opener& current();

/// Installs @p opener (not owned). nullptr restores QDesktopServices.
void install(Opener* opener);

/// Opens @p url with the opener in force.
bool openUrl(const QUrl& url);

} // namespace desktop
