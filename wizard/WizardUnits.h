// WizardUnits.h - start-up and shut-down of the units the Wizard compiles
// in: its own copy of the kernel's four utility units (settings and
// messages, date conversion, debug report, conversions) and the class model.
// The Wizard never loads the kernel and never creates its system object.
#pragma once

// Runs the units' initializations in order: Z_Consts, Z_UtilsDate, Z_Debug,
// Z_Utils, uUnitStruct (the global model). Counted like the kernel's.
void WizardUnits_Initialize();
// The finalizations in reverse order.
void WizardUnits_Finalize();
