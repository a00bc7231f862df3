#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

/// A yes/no question built by Traducir::traducir and not shown yet.
///
/// It is shown through the prompts seam (platform/prompts.h), so the scripted prompter of the tests
/// answers it like any other box.
class Pregunta
{
public:
    /// Shows the box modally, without a parent window, and waits for the answer.
    /// @return 0 when the user clicked "Sí"; 1 for "No", the Escape key or the window's close
    /// button. Callers take 0 as yes and anything else as no.
    [[nodiscard]] int exec() const;

    /// Makes "No" the default button, the one Enter presses, for a question whose "Sí" must never
    /// be given by habit. Without it the box has no default button.
    Pregunta& no_por_defecto() noexcept
    {
        mNoPorDefecto = true;
        return *this;
    }

    [[nodiscard]] const QString& titulo() const noexcept { return mTitulo; }
    [[nodiscard]] const QString& mensaje() const noexcept { return mMensaje; }
    /// "Sí", "No" for a yes/no box; empty for a box of another kind.
    [[nodiscard]] const QStringList& botones() const noexcept { return mBotones; }
    /// The box's window icon: the program's logo, or a null icon (the platform's) without it.
    [[nodiscard]] const QIcon& icono() const noexcept { return mIcono; }

private:
    friend class Traducir;
    QIcon mIcono;
    QString mTitulo;
    QString mMensaje;
    QStringList mBotones;
    bool mNoPorDefecto = false;
};

/// The builder of every yes/no question of the program (delete a record, back up before an import,
/// confirm a payment, write a receipt). Windows make one and keep it for their lifetime:
/// @code
/// if (traducir.traducir(u"si_no"_s, u"¡Atención!"_s, u"¿Querés eliminar el producto?"_s).exec() == 0)
///     ... // yes
/// @endcode
/// GUI thread only.
class Traducir : public QObject
{
    Q_OBJECT

public:
    Traducir();

    /// @brief Builds the question; nothing is shown until its exec().
    /// @param tipo the kind of box: "si_no" gives the buttons "Sí" and "No" with @p titulo as window
    ///        title and @p mensaje as text (each passed through the installed translations); any
    ///        other kind gives an empty box, with no title, text or buttons.
    /// @return the new question, also kept as ventana().
    Pregunta traducir(const QString& tipo, const QString& titulo = {}, const QString& mensaje = {});

    /// The question built by the latest traducir(); none before the first call.
    [[nodiscard]] const std::optional<Pregunta>& ventana() const noexcept { return mVentana; }

    /// The program's logo "assets/logo/logo.ico", read once when this is made; a null icon when
    /// the file is missing or unreadable.
    [[nodiscard]] const QIcon& logo() const noexcept { return mLogo; }

private:
    QIcon mLogo;
    std::optional<Pregunta> mVentana;
};
