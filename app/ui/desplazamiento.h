#pragma once

// Lists that grow as they are scrolled: the record pages and the sale window's search results.

#include <QScrollBar>

namespace desplazamiento {

/// Whether @p barra stands within a few steps of its end, where such a list shows its next rows.
inline bool cercaDelFinal(const QScrollBar* barra)
{
    constexpr int kMargen = 10;
    return barra->value() >= barra->maximum() - kMargen;
}

} // namespace desplazamiento
