// Zorbels5.h - the kernel package: start-up and shut-down of its units.
//
// Each kernel unit has an Initialize and a Finalize routine and counts the
// modules that use it: the first Initialize does the unit's work, the last
// Finalize undoes it. When libzorbels5.so is loaded, the package runs the
// initializations in the kernel's unit order (Z_Consts, Z_UtilsDate, Z_Debug,
// Z_Utils, Z_Transaction, Z_DsgnIntf, Z_System, Z_Cache, Z_Base, Z_UtilsSQL,
// Z_Database, Z_DataSet, ...) and the finalizations in reverse order when it
// is unloaded. Programs that compile the utility units in (the Wizard) call
// the same routines themselves.
//
// Rule for every kernel unit: a global variable is constant-initialized (no
// dynamic initializer); its start value is assigned by the unit's
// Initialize. That keeps the order of start-up the package's, not the
// linker's.
#pragma once

// Runs the initializations of every kernel unit once (counted).
void Zorbels5_InitializeUnits();
// Runs the finalizations in reverse order once the last user has gone.
void Zorbels5_FinalizeUnits();
