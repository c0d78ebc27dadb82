// TestSupport.h - helpers shared by the test programs.
#pragma once

#include "Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace ztest {

// The absolute path of a test's source file given __FILE__: the compiler
// cache may make it relative to the build folder, where everything is
// compiled (ZORBELS_TEST_PACKAGES is <build>/tests/packages).
inline QString SourcePath(const char* File) {
    const QString F = QString::fromUtf8(File);
    if (QDir::isAbsolutePath(F))
        return F;
    return QDir(qEnvironmentVariable("ZORBELS_TEST_PACKAGES") + QStringLiteral("/../..")).absoluteFilePath(F);
}

// The folder of the shared sample data (nwind.mdb and friends); tests copy
// what they need into a temporary folder before they use it.
inline QString FixturesDir() {
    const QByteArray Env = qgetenv("ZORBELS_TEST_DATA");
    return Env.isEmpty() ? QStringLiteral("../shared/fixtures") : QString::fromLocal8Bit(Env);
}

// One line saying that the sample file Name is missing from FixturesDir()
// and where to put it; empty when the file is there.
inline QString MissingFixture(const char* Name) {
    const QString Path = QDir(FixturesDir()).absoluteFilePath(QString::fromUtf8(Name));
    if (QFileInfo(Path).isFile())
        return QString();
    return QStringLiteral("sample file %1 not found: put it there or point ZORBELS_TEST_DATA at its folder")
        .arg(Path);
}

// True when ZORBELS_REQUIRE_SERVERS=1 (CI): a missing sample fails.
inline bool FixturesRequired() { return qgetenv("ZORBELS_REQUIRE_SERVERS") == "1"; }

}  // namespace ztest

// In a test body or SetUp: skips the test with one line when the sample file
// Name is missing, or fails it when ZORBELS_REQUIRE_SERVERS=1.
#define ZTEST_NEED_FIXTURE(Name)                                                   \
    do {                                                                           \
        const QString ZtestWhy_ = ::ztest::MissingFixture(Name);                   \
        if (!ZtestWhy_.isEmpty()) {                                                \
            if (::ztest::FixturesRequired())                                       \
                FAIL() << ZtestWhy_.toStdString();                                 \
            else                                                                   \
                GTEST_SKIP() << ZtestWhy_.toStdString();                           \
        }                                                                          \
    } while (0)

namespace ztest {

// "Class: message" of the framework exception Fn raises, "" when it raises
// none (other exceptions pass).
inline QString Raised(const std::function<void()>& Fn) {
    try {
        Fn();
    } catch (const Exception& E) {
        return E.ClassName() + QStringLiteral(": ") + E.Message();
    }
    return QString();
}

}  // namespace ztest
