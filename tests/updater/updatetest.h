#pragma once

#include "fakes/fakeupdate.h"
#include "testkit/workdir.h"
#include "testkit_qt/scripted.h"
#include "updater/updater.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

/// A fake update service over HTTPS with the test CA, and the program configured to trust it and
/// its signing key (both settings are environment values, cleared after each test).
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto keyFile = testkit::workDir() / "maker.pub";
        testkit::writeFile(keyFile, service.key().publicKeyPem());
        qputenv("BRANTEL_UPDATE_CA_FILE", QByteArray::fromStdString(service.server().caFile()));
        qputenv("BRANTEL_UPDATE_PUBKEY", QByteArray::fromStdString(keyFile.string()));
    }

    void TearDown() override
    {
        qunsetenv("BRANTEL_UPDATE_CA_FILE");
        qunsetenv("BRANTEL_UPDATE_PUBKEY");
    }

    /// A working folder path as text.
    static QString inWork(const std::string& relative)
    {
        return QString::fromStdString((testkit::workDir() / relative).string());
    }
    static bool exists(const std::string& relative) { return QFileInfo::exists(inWork(relative)); }

    /// An archive as the maker ships it: the installer (a shell script here) and a data file.
    static std::string installerArchive(std::size_t size = 0)
    {
        return fakes::makeZip({{.name = "setup_brantel.exe", .data = "#!/bin/sh\ntouch installer-ran\n", .mode = 0755},
                               {.name = "datos/leeme.txt", .data = "hola"}},
                              size);
    }

    fakes::FakeUpdateService service;
};
