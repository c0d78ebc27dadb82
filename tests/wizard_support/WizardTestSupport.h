// WizardTestSupport.h - helpers shared by the Wizard's test programs.
#pragma once

#include "TestSupport.h"

#include <QString>
#include <ostream>

// Readable QString values in GoogleTest's failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }
