// Method.h - comparable method pointers (events).
//
// A TMethod is the original's "method pointer": an object together with one
// of its member functions, called later through operator(). Unlike a
// std::function it can be compared and asked for its object, which event
// queues and monitor lists need to find and drop the entries of an object
// that goes away.
//
//   - MakeMethod(Obj, &TFoo::Changed) / TMethod<Sig>(Obj, &TFoo::Changed):
//     Object() is Obj; two methods are equal when they name the same
//     object and the same member function (compared by the bytes of the
//     member-function pointer, so a virtual member compares by its slot).
//     Making and copying one allocates nothing.
//   - TMethod<Sig>(callable): a plain function or lambda without object;
//     Object() is nullptr and the method equals only its own copies.
//   - TMethod<Sig>() / nullptr: unassigned; all unassigned methods are equal.
//
// A TMethod does not keep its object alive: whoever stores one must drop it
// before the object is destroyed (that is what Object() is for).
#pragma once

#include "ClassInfo.h"
#include "Exceptions.h"

#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template<class Sig>
class TMethod;

template<class R, class... Args>
class TMethod<R(Args...)> {
public:
    // Unassigned.
    TMethod() = default;
    TMethod(std::nullptr_t) {}

    // Member Fn of object Obj (Obj a TObject descendant that has Fn). A
    // null Obj or Fn gives an unassigned method.
    template<class O, class C>
        requires std::is_base_of_v<TObject, O> && std::is_base_of_v<C, O>
    TMethod(O* Obj, R (C::*Fn)(Args...)) {
        SetMember<O>(Obj, Fn);
    }
    template<class O, class C>
        requires std::is_base_of_v<TObject, O> && std::is_base_of_v<C, O>
    TMethod(O* Obj, R (C::*Fn)(Args...) const) {
        SetMember<O>(Obj, Fn);
    }

    // A plain function or lambda, without object. A null function pointer
    // gives an unassigned method.
    template<class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, TMethod> &&
                 !std::is_null_pointer_v<std::remove_cvref_t<F>> &&
                 std::is_invocable_r_v<R, std::remove_cvref_t<F>&, Args...>)
    TMethod(F&& Fn) {
        using FT = std::remove_cvref_t<F>;
        if constexpr (std::is_pointer_v<FT>) {
            if (!Fn)
                return;
        }
        FFunc = std::make_shared<std::function<R(Args...)>>(std::forward<F>(Fn));
        FThunk = &FunctionThunk;
    }

    // The object of a member method; nullptr otherwise.
    TObject* Object() const { return FObject; }
    bool Assigned() const { return FThunk != nullptr; }
    explicit operator bool() const { return Assigned(); }

    // Calls the method. Raises EInvalidOperation when unassigned.
    R operator()(Args... A) const {
        if (!FThunk)
            throw EInvalidOperation(QStringLiteral("Method not assigned"));
        return FThunk(*this, std::forward<Args>(A)...);
    }

    // Same object and same member function; or the same plain function
    // instance; or both unassigned.
    friend bool operator==(const TMethod& X, const TMethod& Y) {
        if (X.FThunk == nullptr || Y.FThunk == nullptr)
            return X.FThunk == Y.FThunk;
        if (X.FFunc || Y.FFunc)
            return X.FFunc == Y.FFunc;
        return X.FObject == Y.FObject && std::memcmp(X.FCode, Y.FCode, CodeSize) == 0;
    }

private:
    using TThunk = R (*)(const TMethod&, Args...);
    // The size of a member-function pointer of a class with single (or no)
    // inheritance on this ABI: code address plus this-adjustment.
    static constexpr std::size_t CodeSize = 2 * sizeof(void*);

    template<class O, class F>
    void SetMember(O* Obj, F Fn) {
        static_assert(sizeof(F) <= CodeSize, "member-function pointer too large");
        if (!Obj || !Fn)
            return;  // a method of no object is unassigned
        FObject = static_cast<TObject*>(Obj);
        std::memcpy(FCode, &Fn, sizeof(F));
        FThunk = &MemberThunk<O, F>;
    }

    template<class O, class F>
    static R MemberThunk(const TMethod& M, Args... A) {
        F Fn;
        std::memcpy(&Fn, M.FCode, sizeof(F));
        O* Obj = static_cast<O*>(M.FObject);
        return (Obj->*Fn)(std::forward<Args>(A)...);
    }

    static R FunctionThunk(const TMethod& M, Args... A) { return (*M.FFunc)(std::forward<Args>(A)...); }

    TObject* FObject = nullptr;
    unsigned char FCode[CodeSize] = {};  // the member-function pointer's bytes (zero padded)
    TThunk FThunk = nullptr;             // nullptr: unassigned
    std::shared_ptr<std::function<R(Args...)>> FFunc;  // plain functions only; its address is the identity
};

// A member method, its signature deduced from Fn.
template<class O, class C, class R, class... Args>
    requires std::is_base_of_v<TObject, O> && std::is_base_of_v<C, O>
TMethod<R(Args...)> MakeMethod(O* Obj, R (C::*Fn)(Args...)) {
    return TMethod<R(Args...)>(Obj, Fn);
}
template<class O, class C, class R, class... Args>
    requires std::is_base_of_v<TObject, O> && std::is_base_of_v<C, O>
TMethod<R(Args...)> MakeMethod(O* Obj, R (C::*Fn)(Args...) const) {
    return TMethod<R(Args...)>(Obj, Fn);
}

// The common event: something happened to Sender.
using TNotifyEvent = TMethod<void(TObject* Sender)>;
