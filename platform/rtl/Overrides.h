// Overrides.h - telling whether an object's virtual function is overridden.
//
// Fast paths skip a call, or do its work in line, when the object's virtual
// function is the base class's own: a descendant that overrides it must
// still be called. The test compares the function the virtual call resolves
// to for this object with the base class's function (GCC's bound member
// function extension); it makes no call and reads only the object's table
// of virtual functions.
//
//   - Z_VIRTUAL_RESOLVES_TO(Object, Base, Method, Impl): true when
//     Object->Method(...), declared in Base, would run Impl::Method (Impl is
//     Base or one of its descendants). Object is a pointer to Base or to a
//     descendant; for a non-const Method it must not point to const.
//   - Z_VIRTUAL_IS_OWN(Object, Base, Method): Z_VIRTUAL_RESOLVES_TO with Impl
//     Base: no descendant of Base overrides Method for this object.
//
// Where the compiler cannot tell (Z_CAN_TELL_OVERRIDES is 0) both answer
// false, so every caller must read false as "take the general path".
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#define Z_CAN_TELL_OVERRIDES 1
#define Z_VIRTUAL_RESOLVES_TO(Object, Base, Method, Impl)                                       \
    ([&]() -> bool {                                                                            \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wpmf-conversions\"") \
        return reinterpret_cast<void (*)()>((Object)->*(&Base::Method)) ==                      \
               reinterpret_cast<void (*)()>(&Impl::Method);                                     \
        _Pragma("GCC diagnostic pop")                                                           \
    }())
#else
#define Z_CAN_TELL_OVERRIDES 0
#define Z_VIRTUAL_RESOLVES_TO(Object, Base, Method, Impl) ((void)(Object), false)
#endif

#define Z_VIRTUAL_IS_OWN(Object, Base, Method) Z_VIRTUAL_RESOLVES_TO(Object, Base, Method, Base)
