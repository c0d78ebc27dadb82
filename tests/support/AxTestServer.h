// AxTestServer.h - a hand-written automation server library under test: the
// registry stand-in in a temporary folder of its own, the library loaded once
// per test program and registered afresh for each test.
#pragma once

#include "AutoObj.h"

#include <QFile>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>

namespace ztest {

class TAxTestServer {
public:
    // Points the registry at a new temporary folder, then loads Path.
    void Load(const QString& Path) {
        FDir = std::make_unique<QTemporaryDir>();
        qputenv("ZORBELS_REGISTRY_DIR", FDir->path().toLocal8Bit());
        ASSERT_EQ(ComLoadServerLibrary(Path, FLibrary), S_OK);
    }
    // Forgets every registration, then registers the library again.
    void Register() const {
        QFile::remove(ComRegistryFile());
        auto Reg = reinterpret_cast<TDllEntry>(Entry("DllRegisterServer"));
        ASSERT_NE(Reg, nullptr);
        ASSERT_EQ(Reg(), S_OK);
    }
    // An entry point of the library.
    void* Entry(const char* Name) const { return dlsym(FLibrary, Name); }
    // A path in the temporary folder.
    QString FilePath(const QString& Name) const { return FDir->filePath(Name); }
    // Removes the temporary folder (the library stays loaded).
    void Close() { FDir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> FDir;
    void* FLibrary = nullptr;
};

}  // namespace ztest
