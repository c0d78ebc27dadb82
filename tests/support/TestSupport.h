// TestSupport.h - helpers shared by the test programs.
#pragma once

#include "Exceptions.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <functional>

namespace ztest {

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
