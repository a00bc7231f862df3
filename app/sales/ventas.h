#pragma once

// The sales module: the sale window (sells) and the quote window (Presupuesto).
#include "sales/presupuesto.h"
#include "sales/sells.h"
