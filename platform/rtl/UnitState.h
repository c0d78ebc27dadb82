// UnitState.h - storage for a unit's process-wide variables that C++ never
// destroys.
//
// A unit's variables get their values in the unit's initialization and are
// released by its finalization, which the package runs in its own unit
// order when it unloads or the process ends. Had such a variable a C++
// destructor of its own, that destructor could run before the finalization
// (static objects are destroyed in the reverse order of their construction,
// which follows the link order of the library's files), and the
// finalization would then release a destroyed object a second time.
//
// A variable held in TUnitState is constant-initialized (empty, before any
// code of the process runs) and never destroyed: its lifetime is the
// process's, its contents are set by the initialization and released by
// the finalization alone, whatever the link order and build type.
//
// The unit exports a reference to the held value, so that users see a plain
// variable of the value's type:
//   // header
//   extern QString& CNVFMT_DATETOSTR;
//   // source
//   namespace { constinit TUnitState<QString> DateToStr; }
//   constinit QString& CNVFMT_DATETOSTR = DateToStr.Value;
#pragma once

template<class T>
union TUnitState {
    T Value;

    constexpr TUnitState() : Value() {}
    // Leaves Value alone: the unit's finalization releases what it holds.
    ~TUnitState() {}
    TUnitState(const TUnitState&) = delete;
    TUnitState& operator=(const TUnitState&) = delete;
};
