#pragma once

// A prompter for benchmark drivers that run the program's windows: every box is answered at once,
// as a cashier who presses OK, so that no window waits for a person.

#include "platform/prompts.h"

namespace tienda {

class Callado : public prompts::Prompter
{
public:
    void message(QWidget*, prompts::Kind, const QString&, const QString&) override {}
    /// The second button ("No" of the yes/no boxes).
    int choose(QWidget*, prompts::Kind, const QString&, const QString&, const QStringList&, int, int,
               const QIcon&) override
    {
        return 1;
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
    std::unique_ptr<prompts::Progress> progress(QWidget*, const QString&, const QString&, const QString&, int,
                                                int) override
    {
        struct Nada final : prompts::Progress
        {
            void setMaximum(int) override {}
            void setValue(int) override {}
            void setLabelText(const QString&) override {}
            [[nodiscard]] bool wasCanceled() const override { return false; }
        };
        return std::make_unique<Nada>();
    }
};

} // namespace tienda
