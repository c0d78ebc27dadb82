// WizardUnits.cpp - start-up and shut-down of the Wizard's units.
#include "WizardUnits.h"

#include "Z_Consts.h"
#include "Z_Debug.h"
#include "Z_Utils.h"
#include "Z_UtilsDate.h"
#include "uUnitStruct.h"

void WizardUnits_Initialize() {
    Z_Consts_Initialize();
    Z_UtilsDate_Initialize();
    Z_Debug_Initialize();
    Z_Utils_Initialize();
    uUnitStruct_Initialize();
}

// Reverse of the initialization order, so each unit is finalized before the units that were
// initialized ahead of it.
void WizardUnits_Finalize() {
    uUnitStruct_Finalize();
    Z_Utils_Finalize();
    Z_Debug_Finalize();
    Z_UtilsDate_Finalize();
    Z_Consts_Finalize();
}
