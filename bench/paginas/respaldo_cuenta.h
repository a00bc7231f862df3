#pragma once

// The figures of bench_paginas beyond the record pages: backup, restore, a current-account ledger
// of 5,000 movements and a payment on it, on the busy shop the driver has made.

namespace paginas {

/// Prints respaldo_ms, restaurar_ms, cuenta_corriente_5000_ms, pago_5000_ms and
/// pago_5000_sin_fsync_ms, each with its reference and ratio. Gives the shop a customer with 5,000
/// movements and restores a backup of the database over it. Every box is answered at once while it
/// runs; afterwards the real dialogs are in force again. False, with the reason on standard error,
/// when a measure could not be made.
bool respaldoYCuenta();

} // namespace paginas
