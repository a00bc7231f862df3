#pragma once

#include "fakes/fakepadron.h"
#include "korvent/padron/padron.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace apoyo {

/// Every registry test: the database in the test's own folder, the module settings as shipped,
/// the test CA trusted.
class Padron : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
};

/// The registry file of @p filas, one line each, written in Windows-1252 under @p nombre.
void escribirPadron(const std::string& nombre, const std::vector<fakes::Contribuyente>& filas);
/// @p n generated taxpayers with numbers 20000000000 + i.
std::vector<fakes::Contribuyente> generados(int n);
/// A single scalar of the database file (e.g. "SELECT count(*) FROM padron").
std::string consultar(const std::string& sql);

} // namespace apoyo
