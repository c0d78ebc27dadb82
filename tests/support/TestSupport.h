// TestSupport.h - helpers shared by the test programs.
#pragma once

#include "Exceptions.h"

#include <QDir>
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
