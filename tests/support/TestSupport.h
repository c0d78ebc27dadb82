// TestSupport.h - helpers shared by the test programs.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace ztest {

// The folder of the shared sample data (nwind.mdb and friends); tests copy
// what they need into a temporary folder before they use it.
QString FixturesDir();

}  // namespace ztest
