// ComObj.h - the COM-like layer: result codes, the dispatch interface,
// interface descriptions, the safecall frame and interface pointers.
//
// There is no system COM here. An interface is a C++ abstract class derived
// from IUnknown (the run-time layer's IInterface), identified by a QUuid
// that ZInterfaceId<T> names. Objects are reference-counted and queried by
// interface id; late binding goes through IDispatch with Variant arguments
// in natural order (a put's value last). Every member of an automation
// interface returns an HRESULT and hands its result through a last out
// parameter; the safecall frame (SafeCall) turns an exception into a
// failure code plus the thread's error text.
//
// Interface descriptions (TInterfaceDesc) stand in for a registered type
// library: the members in slot order (IUnknown's three and IDispatch's four
// first), each with its dispatch id, kind, parameter and result types and a
// stub that calls the member on an interface pointer. They are built at
// compile time from member-function pointers (ZFunc), so the description
// and the interface cannot drift apart.
//
// Threading: automation objects live on the GUI thread (single-threaded
// apartment). A member called from another thread answers
// RPC_E_WRONG_THREAD and runs nothing.
#pragma once

#include "ClassInfo.h"
#include "Exceptions.h"
#include "Variant.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Result codes.

constexpr HRESULT ZHResult(std::uint32_t Code) { return static_cast<HRESULT>(Code); }
constexpr bool FAILED(HRESULT Hr) { return Hr < 0; }
constexpr bool SUCCEEDED(HRESULT Hr) { return Hr >= 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_UNEXPECTED = ZHResult(0x8000FFFF);
inline constexpr HRESULT E_NOINTERFACE = ZHResult(0x80004002);
inline constexpr HRESULT E_POINTER = ZHResult(0x80004003);
inline constexpr HRESULT E_FAIL = ZHResult(0x80004005);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = ZHResult(0x80040154);
inline constexpr HRESULT REGDB_E_READREGDB = ZHResult(0x80040150);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = ZHResult(0x80040111);
inline constexpr HRESULT CO_E_ERRORINDLL = ZHResult(0x800401F9);
inline constexpr HRESULT E_MOD_NOT_FOUND = ZHResult(0x8007007E);  // the library file is missing
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = ZHResult(0x80020003);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = ZHResult(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = ZHResult(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = ZHResult(0x80020009);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = ZHResult(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = ZHResult(0x8002000F);
inline constexpr HRESULT RPC_E_WRONG_THREAD = ZHResult(0x8001010E);

// "0x8000FFFF" for messages.
QString HResultText(HRESULT Hr);

// ---------------------------------------------------------------------------
// Interfaces.

using IUnknown = IInterface;

class ITypeInfo;

// Dispatch invocation kinds (may be or-ed in a call's flags).
enum : quint16 { DISPATCH_METHOD = 1, DISPATCH_PROPERTYGET = 2, DISPATCH_PROPERTYPUT = 4 };

// What a failed Invoke reports when a member raised (DISP_E_EXCEPTION).
struct TExcepInfo {
    HRESULT scode = S_OK;
    QString Description;
};

class IDispatch : public IUnknown {
public:
    // 1 when type information is available (always here).
    virtual HRESULT GetTypeInfoCount(qint32* Count) = 0;
    // The description of the object's dispatch interface; Index must be 0.
    virtual HRESULT GetTypeInfo(qint32 Index, ITypeInfo** Info) = 0;
    // The dispatch id of Names[0] (any case) in DispIds[0]; further names
    // (parameter names) get their positions. DISP_E_UNKNOWNNAME when one is
    // unknown (its id -1).
    virtual HRESULT GetIDsOfNames(const QStringList& Names, qint32* DispIds) = 0;
    // Calls member DispId with Flags (DISPATCH_*), arguments in natural order
    // (a put's value last), converted to the declared types. A member's
    // failure answers DISP_E_EXCEPTION with ExcepInfo (when given) holding
    // its code and error text. Result may be null.
    virtual HRESULT Invoke(qint32 DispId, quint16 Flags, const std::vector<Variant>& Args, Variant* Result,
                           TExcepInfo* ExcepInfo) = 0;

protected:
    ~IDispatch() = default;
};

// The id of interface T: T::InterfaceId() unless specialized.
template<class T>
struct ZInterfaceId {
    static const QUuid& Get() { return T::InterfaceId(); }
};
extern const QUuid IID_IUnknown;
extern const QUuid IID_IDispatch;
template<>
struct ZInterfaceId<IUnknown> {
    static const QUuid& Get() { return IID_IUnknown; }
};
template<>
struct ZInterfaceId<IDispatch> {
    static const QUuid& Get() { return IID_IDispatch; }
};

// ---------------------------------------------------------------------------
// Errors.

// A failure with an HRESULT: the code a safecall frame answers for it.
class EOleSysError : public Exception {
public:
    EOleSysError(const QString& Msg, HRESULT ErrorCode, int HelpContext = 0)
        : Exception(Msg, HelpContext), FErrorCode(ErrorCode) {}
    QString ClassName() const override { return QStringLiteral("EOleSysError"); }
    HRESULT ErrorCode() const { return FErrorCode; }

private:
    HRESULT FErrorCode;
};

// Raises EOleSysError for a failure code: the message is the thread's error
// text when one was set, else "OLE error <code>". Success passes.
void OleCheck(HRESULT Hr);

// The thread's error text (the last failed safecall's message). Cleared by
// every safecall frame on entry.
void SetErrorInfoText(const QString& Text);
void ClearErrorInfo();
// False when no error text is set.
bool GetErrorInfoText(QString& Text);

// ---------------------------------------------------------------------------
// Interface pointers.

// Holds one reference on a T. Copying adds one, destruction gives it back.
template<class T>
class ZComPtr {
public:
    ZComPtr() = default;
    ZComPtr(std::nullptr_t) {}
    // Takes a new reference on P.
    explicit ZComPtr(T* P) : FPtr(P) {
        if (FPtr)
            FPtr->_AddRef();
    }
    ZComPtr(const ZComPtr& O) : ZComPtr(O.FPtr) {}
    ZComPtr(ZComPtr&& O) noexcept : FPtr(std::exchange(O.FPtr, nullptr)) {}
    ZComPtr& operator=(const ZComPtr& O) {
        ZComPtr(O).Swap(*this);
        return *this;
    }
    ZComPtr& operator=(ZComPtr&& O) noexcept {
        ZComPtr(std::move(O)).Swap(*this);
        return *this;
    }
    ZComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }
    ~ZComPtr() { Reset(); }

    // Adopts P's reference (no _AddRef).
    static ZComPtr Attach(T* P) {
        ZComPtr R;
        R.FPtr = P;
        return R;
    }
    // Gives up the reference without releasing it.
    T* Detach() { return std::exchange(FPtr, nullptr); }
    void Reset() {
        if (T* P = std::exchange(FPtr, nullptr))
            P->_Release();  // last: the release may run arbitrary code
    }
    void Swap(ZComPtr& O) noexcept { std::swap(FPtr, O.FPtr); }
    // For an out parameter: releases what is held and answers the slot.
    T** Put() {
        Reset();
        return &FPtr;
    }
    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

    // The object asked for interface U (nullptr when it has none).
    template<class U>
    ZComPtr<U> As() const {
        ZComPtr<U> R;
        if (FPtr)
            FPtr->QueryInterface(ZInterfaceId<U>::Get(), reinterpret_cast<void**>(R.Put()));
        return R;
    }

private:
    T* FPtr = nullptr;
};

// The interface U of Intf, raising EOleSysError E_NOINTERFACE "Interface not
// supported" when it has none (the class library's interface cast).
template<class U, class T>
ZComPtr<U> ZSupports(const ZComPtr<T>& Intf) {
    ZComPtr<U> R = Intf.template As<U>();
    if (!R)
        throw EOleSysError(QStringLiteral("Interface not supported"), E_NOINTERFACE);
    return R;
}

// The interface cast of a possibly nil interface: nil stays nil, else as
// ZSupports.
template<class U, class T>
ZComPtr<U> ZIntfCast(const ZComPtr<T>& Intf) {
    return Intf ? ZSupports<U>(Intf) : ZComPtr<U>();
}

// ---------------------------------------------------------------------------
// Descriptions.

// The types of parameters and results.
// The automation types: BSTR, VARIANT, VARIANT_BOOL (qint16 -1/0), long,
// double, interfaces, short (qint16), unsigned char (quint8), float,
// CURRENCY (Currency), DATE (TDateTime, a double) and GUID (QUuid). A
// description takes the type from the member's C++ type; short and DATE
// share theirs with VARIANT_BOOL and double and are named explicitly
// (ZFunc's kinds).
enum class TComType : quint8 {
    None,
    String,
    Variant,
    Boolean,
    Integer,
    Double,
    Interface,
    Smallint,
    Byte,
    Single,
    Currency,
    Date,
    Guid
};
QString ComTypeName(TComType Type);

// Calls one member on an interface pointer (of the description's
// interface): converts Args (already checked for count) and stores the
// member's result in Result. Answers the member's HRESULT; conversion
// failures DISP_E_TYPEMISMATCH.
using TInvokeStub = HRESULT (*)(IUnknown* Intf, const std::vector<Variant>& Args, Variant* Result);

struct TParamDesc {
    TComType Type = TComType::None;
    const QUuid* IID = nullptr;  // Interface: the declared interface
};

// Member ids of the seven inherited members (as a type library has them).
inline constexpr qint32 DISPID_QUERYINTERFACE = 0x60000000;

struct TFuncDesc {
    QString Name;
    qint32 MemberId = 0;
    quint16 InvKind = DISPATCH_METHOD;  // one of DISPATCH_*
    std::vector<TParamDesc> Params;     // a put's value last
    int RequiredParams = 0;             // the rest are optional (defaults: Empty -> zero value)
    TParamDesc Result;                  // Type None: no result
    TInvokeStub Stub = nullptr;         // nullptr for the inherited seven
};

struct TInterfaceDesc {
    QString Name;
    QUuid IID;
    QString Help;
    // Slot order: QueryInterface, AddRef, Release, GetTypeInfoCount,
    // GetTypeInfo, GetIDsOfNames, Invoke, then the interface's own members.
    std::vector<TFuncDesc> Funcs;

    // The members called Name (any case) - their common member id, or -1.
    qint32 MemberIdOf(const QString& Name) const;
    // The member with Id whose kind is among Flags (a get preferred over a
    // method when both are asked), or nullptr.
    const TFuncDesc* Find(qint32 Id, quint16 Flags) const;
    // The largest member id among the interface's own members (from slot 7).
    qint32 MaxOwnMemberId() const;
};

// The description of a type library: id, version and its interfaces.
struct TTypeLibDesc {
    QString Name;
    QUuid LibId;
    quint16 MajorVersion = 0;
    quint16 MinorVersion = 0;
    std::vector<const TInterfaceDesc*> Interfaces;
    const TInterfaceDesc* Find(const QUuid& IID) const;
};

// Type information over a description (static: its reference count is a
// no-op, it lives as long as the description).
class ITypeInfo : public IUnknown {
public:
    static const QUuid& InterfaceId();
    virtual const TInterfaceDesc& Desc() const = 0;
    int FuncCount() const { return static_cast<int>(Desc().Funcs.size()); }
    // The function description at slot Index; nullptr outside.
    const TFuncDesc* FuncDesc(int Index) const;

protected:
    ~ITypeInfo() = default;
};
// The type information of Desc (one per description, made on first use).
ITypeInfo* TypeInfoOf(const TInterfaceDesc& Desc);

// A description in the making: the seven inherited members first.
TInterfaceDesc NewDispInterfaceDesc(const QString& Name, const QUuid& IID, const QString& Help = QString());

// ---------------------------------------------------------------------------
// Safecall frame.

// Answers RPC_E_WRONG_THREAD unless on the GUI thread.
HRESULT ComCheckThread();
// Inside a catch handler: the HRESULT for the exception in flight
// (EOleSysError's failure code, else E_UNEXPECTED) after setting the
// thread's error text to its message.
HRESULT ComHandleSafeCallException() noexcept;

// Runs Body in the safecall frame: thread check, then the body; an
// exception becomes its failure code and the error text.
template<class F>
HRESULT SafeCall(F&& Body) noexcept {
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    ClearErrorInfo();
    try {
        Body();
        return S_OK;
    } catch (...) {
        return ComHandleSafeCallException();
    }
}

// Clears a result that a safecall clears on entry: interfaces to nil,
// strings to empty, variants to unassigned. Other types stay as the caller
// set them.
template<class T>
void ZClearResult(T* R) {
    if constexpr (std::is_same_v<T, QString>)
        R->clear();
    else if constexpr (std::is_same_v<T, Variant>)
        *R = Variant();
    else if constexpr (std::is_pointer_v<T>) {
        if (auto* P = std::exchange(*R, nullptr))
            P->_Release();
    }
}

// A safecall member with a result: R cleared (as above), then Body's value
// stored in *R on success. E_POINTER for a null R. For interface results
// Body returns a ZComPtr whose reference moves into *R.
template<class T, class F>
HRESULT SafeCallResult(T* R, F&& Body) noexcept {
    if (!R)
        return E_POINTER;
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    ZClearResult(R);
    return SafeCall([&] {
        if constexpr (std::is_pointer_v<T>)
            *R = Body().Detach();
        else
            *R = Body();
    });
}

// ---------------------------------------------------------------------------
// Building descriptions from member pointers.

namespace zcom_detail {

template<class T>
struct TComTypeOf;
#define Z_COM_TYPE_OF(CppType, Kind)                          \
    template<>                                                \
    struct TComTypeOf<CppType> {                              \
        static constexpr TComType Type = TComType::Kind;      \
    }
Z_COM_TYPE_OF(QString, String);
Z_COM_TYPE_OF(Variant, Variant);
Z_COM_TYPE_OF(qint16, Boolean);
Z_COM_TYPE_OF(qint32, Integer);
Z_COM_TYPE_OF(double, Double);
Z_COM_TYPE_OF(quint8, Byte);
Z_COM_TYPE_OF(float, Single);
Z_COM_TYPE_OF(Currency, Currency);
Z_COM_TYPE_OF(QUuid, Guid);
#undef Z_COM_TYPE_OF
template<class I>
struct TComTypeOf<I*> {
    static_assert(std::is_base_of_v<IUnknown, I>, "pointer parameters are interfaces");
    static constexpr TComType Type = TComType::Interface;
};

template<class T>
using TBare = std::remove_cvref_t<T>;

// The kind of a C++ value type (an out parameter's pointee for results).
template<class B>
constexpr TComType KindOf() {
    return TComTypeOf<B>::Type;
}

// Kind K fits the C++ type B: its own kind, short for qint16, DATE for double.
template<class B>
constexpr bool KindFits(TComType K) {
    if (K == KindOf<B>())
        return true;
    if constexpr (std::is_same_v<B, qint16>)
        return K == TComType::Smallint;
    else if constexpr (std::is_same_v<B, double>)
        return K == TComType::Date;
    else
        return false;
}

template<class T>
TParamDesc ParamOf(TComType Kind) {
    using B = TBare<T>;
    TParamDesc P;
    P.Type = Kind;
    if constexpr (std::is_pointer_v<B>)
        P.IID = &ZInterfaceId<std::remove_pointer_t<B>>::Get();
    return P;
}

// An out parameter: a pointer to a non-interface value or to an interface
// pointer.
template<class T>
constexpr bool IsOut() {
    if constexpr (!std::is_pointer_v<T>)
        return false;
    else
        return !std::is_base_of_v<IUnknown, std::remove_pointer_t<T>>;
}

// A converted argument of kind K and what keeps it alive.
template<class T, TComType K>
struct TArg {
    using B = TBare<T>;
    B Value{};
    ZComPtr<IUnknown> Holder;
    // False when V cannot be converted (or is out of the type's range).
    bool Load(const Variant& V) {
        try {
            if constexpr (std::is_same_v<B, QString>)
                Value = V.IsEmpty() ? QString() : V.ToString();
            else if constexpr (std::is_same_v<B, Variant>)
                Value = V;
            else if constexpr (K == TComType::Boolean)
                Value = V.ToBoolean() ? qint16(-1) : qint16(0);
            else if constexpr (std::is_integral_v<B>) {
                const qint64 I = V.ToInt64();
                if (!std::in_range<B>(I))
                    return false;
                Value = static_cast<B>(I);
            } else if constexpr (K == TComType::Date)
                Value = V.ToDate();
            else if constexpr (std::is_floating_point_v<B>)
                Value = static_cast<B>(V.ToDouble());
            else if constexpr (std::is_same_v<B, Currency>)
                Value = V.ToCurrency();
            else if constexpr (std::is_same_v<B, QUuid>) {
                Value = QUuid::fromString(V.ToString().trimmed());
                if (Value.isNull() && V.ToString().trimmed() != QUuid().toString())
                    return false;
            } else {
                using I = std::remove_pointer_t<B>;
                if (V.IsEmpty() || V.IsNull()) {
                    Value = nullptr;
                    return true;
                }
                IInterface* Intf = V.ToInterface();
                if (!Intf)
                    return false;
                if (FAILED(Intf->QueryInterface(ZInterfaceId<I>::Get(), reinterpret_cast<void**>(&Value))))
                    return false;
                Holder = ZComPtr<IUnknown>::Attach(Value);
            }
            return true;
        } catch (const Exception&) {
            return false;
        }
    }
};

// A result value of kind K as a variant (strings as OLE strings, Booleans
// as varBoolean, dates as varDate, GUIDs as braced OLE strings, interfaces
// as varDispatch taking over the reference).
template<TComType K, class B>
Variant ToVariant(B& V) {
    if constexpr (std::is_same_v<B, QString>)
        return Variant::FromOleStr(V);
    else if constexpr (std::is_same_v<B, Variant>)
        return V;
    else if constexpr (K == TComType::Boolean)
        return Variant(V != 0);
    else if constexpr (K == TComType::Date)
        return Variant::FromDate(V);
    else if constexpr (std::is_same_v<B, QUuid>)
        return Variant::FromOleStr(V.toString(QUuid::WithBraces).toUpper());
    else if constexpr (std::is_arithmetic_v<B> || std::is_same_v<B, Currency>)
        return Variant(V);
    else {
        if (!V)
            return Variant();
        Variant R(static_cast<IInterface*>(V), true);
        V->_Release();
        V = nullptr;
        return R;
    }
}

template<auto M, TComType... Kinds>
struct TMember;
template<class I, class... Ps, HRESULT (I::*M)(Ps...), TComType... Kinds>
struct TMember<M, Kinds...> {
    using Intf = I;
    static constexpr std::size_t N = sizeof...(Ps);
    using Tuple = std::tuple<Ps...>;
    static constexpr bool HasResult = [] {
        if constexpr (N == 0)
            return false;
        else
            return IsOut<std::tuple_element_t<N - 1, Tuple>>();
    }();
    static constexpr std::size_t InCount = HasResult ? N - 1 : N;
    static_assert(sizeof...(Kinds) == 0 || sizeof...(Kinds) == N, "one kind per parameter, the result's last");

    // The value type of parameter K (the pointee for the result).
    template<std::size_t K>
    using ValueAt = std::conditional_t<HasResult && K == N - 1, std::remove_pointer_t<std::tuple_element_t<K, Tuple>>,
                                       TBare<std::tuple_element_t<K, Tuple>>>;
    // The kind of parameter K: as named, else the C++ type's.
    template<std::size_t K>
    static constexpr TComType Kind() {
        if constexpr (sizeof...(Kinds) == 0) {
            return KindOf<ValueAt<K>>();
        } else {
            constexpr TComType Named[] = {Kinds...};
            static_assert(KindFits<ValueAt<K>>(Named[K]), "the kind does not fit the parameter's type");
            return Named[K];
        }
    }

    template<std::size_t... K>
    static HRESULT Call(I* Obj, const std::vector<Variant>& Args, Variant* Result, std::index_sequence<K...>) {
        std::tuple<TArg<std::tuple_element_t<K, Tuple>, Kind<K>()>...> In;
        const bool Ok = (std::get<K>(In).Load(K < Args.size() ? Args[K] : Variant()) && ... && true);
        if (!Ok)
            return DISP_E_TYPEMISMATCH;
        if constexpr (HasResult) {
            using R = ValueAt<N - 1>;
            R Out{};
            const HRESULT Hr = (Obj->*M)(std::get<K>(In).Value..., &Out);
            if (SUCCEEDED(Hr) && Result)
                *Result = ToVariant<Kind<N - 1>()>(Out);
            else
                ZClearResult(&Out);
            return Hr;
        } else {
            return (Obj->*M)(std::get<K>(In).Value...);
        }
    }
    static HRESULT Stub(IUnknown* Obj, const std::vector<Variant>& Args, Variant* Result) {
        return Call(static_cast<I*>(Obj), Args, Result, std::make_index_sequence<InCount>{});
    }
    template<std::size_t... K>
    static std::vector<TParamDesc> Params(std::index_sequence<K...>) {
        return {ParamOf<std::tuple_element_t<K, Tuple>>(Kind<K>())...};
    }
};

}  // namespace zcom_detail

// The description of member M (an interface's HRESULT slot) named Name with
// dispatch id Id and kind InvKind; Optional of its parameters (the last
// ones) may be left out by late-bound callers. Kinds, when given, name the
// automation type of every parameter (the result last): short and DATE,
// whose C++ types are those of VARIANT_BOOL and double, need them.
template<auto M, TComType... Kinds>
TFuncDesc ZFunc(const QString& Name, qint32 Id, quint16 InvKind, int Optional = 0) {
    using T = zcom_detail::TMember<M, Kinds...>;
    TFuncDesc F;
    F.Name = Name;
    F.MemberId = Id;
    F.InvKind = InvKind;
    F.Params = T::Params(std::make_index_sequence<T::InCount>{});
    F.RequiredParams = static_cast<int>(T::InCount) - Optional;
    if constexpr (T::HasResult)
        F.Result = zcom_detail::ParamOf<typename T::template ValueAt<T::N - 1>>(T::template Kind<T::N - 1>());
    F.Stub = &T::Stub;
    return F;
}

// Late-bound call through Desc's description of Intf (the dispatch
// implementation of every automation object): finds the member, checks the
// argument count, runs its stub. A member failure answers DISP_E_EXCEPTION
// with ExcepInfo filled (scode and the thread's error text).
HRESULT ZInvoke(const TInterfaceDesc& Desc, IUnknown* Intf, qint32 DispId, quint16 Flags,
                const std::vector<Variant>& Args, Variant* Result, TExcepInfo* ExcepInfo);
// GetIDsOfNames over a description.
HRESULT ZGetIDsOfNames(const TInterfaceDesc& Desc, const QStringList& Names, qint32* DispIds);

// Late binding from the client side: calls member DispId of Disp; a
// failure raises EOleSysError with the member's code and description
// (DISP_E_EXCEPTION) or with the call's code.
Variant ZDispInvoke(IDispatch* Disp, qint32 DispId, quint16 Flags, const std::vector<Variant>& Args = {});
// The same by name: calls Name on Disp (GetIDsOfNames,
// then Invoke); a failure raises EOleSysError with the member's code and
// description.
Variant ZDispCall(IDispatch* Disp, const QString& Name, quint16 Flags, const std::vector<Variant>& Args = {});
