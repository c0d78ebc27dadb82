// ComObj.cpp - result texts, error text, descriptions, the safecall
// frame's exception handling and the description-driven dispatch.
#include "ComObj.h"

#include "Threads.h"

#include <QHash>
#include <memory>
#include <mutex>

// Compared with the IID argument in the static type info's QueryInterface below and in TAutoImpl's
// interface table.
constexpr QUuid IID_IUnknown(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr QUuid IID_IDispatch(0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// The cast to unsigned makes a failure code print as its bit pattern, padded to eight upper-case
// hex digits: -1 gives "0xFFFFFFFF", 1 gives "0x00000001".
QString HResultText(HRESULT Hr) {
    return QStringLiteral("0x")
           + QString::number(static_cast<std::uint32_t>(Hr), 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// Error text.

namespace {
// The thread's error text (the layer lives in the kernel library, which is
// not unloaded while the process runs, so a thread_local with a destructor
// pins nothing).
struct TErrorInfo {
    // Set tells "nothing recorded" apart from "an empty text recorded"; OleCheck treats both alike
    // and falls back to its generic text.
    bool Set = false;
    QString Text;
};
thread_local TErrorInfo ThreadErrorInfo;
}  // namespace

// The text belongs to the calling thread only and replaces any earlier one; ZInvoke clears it
// before each stub so a failure is never reported with a stale text.
void SetErrorInfoText(const QString& Text) {
    ThreadErrorInfo.Set = true;
    ThreadErrorInfo.Text = Text;
}

void ClearErrorInfo() {
    if (ThreadErrorInfo.Set) {
        ThreadErrorInfo.Set = false;
        ThreadErrorInfo.Text.clear();
    }
}

// Answers false and leaves Text untouched when nothing is recorded, so a caller that passes an
// empty string keeps an empty description.
bool GetErrorInfoText(QString& Text) {
    if (!ThreadErrorInfo.Set)
        return false;
    Text = ThreadErrorInfo.Text;
    return true;
}

// Every success code, S_FALSE included, passes; a failure raises EOleSysError with the thread's
// text, or "OLE error 0x..." when there is none or it is empty.
void OleCheck(HRESULT Hr) {
    if (SUCCEEDED(Hr))
        return;
    QString Text;
    if (!GetErrorInfoText(Text) || Text.isEmpty())
        Text = QStringLiteral("OLE error %1").arg(HResultText(Hr));
    throw EOleSysError(Text, Hr);
}

// ---------------------------------------------------------------------------
// Safecall frame.

HRESULT ComCheckThread() {
    // Late binding is served only on the main thread; ZInvoke answers this code before it looks
    // anything up.
    return IsMainThread() ? S_OK : RPC_E_WRONG_THREAD;
}

// Must run inside a catch handler: the bare throw rethrows the exception being handled, and with
// none active the program terminates.
HRESULT ComHandleSafeCallException() noexcept {
    try {
        throw;
    } catch (const EOleSysError& E) {
        SetErrorInfoText(E.Message());
        // An EOleSysError keeps its own failure code; one carrying a success code becomes
        // E_UNEXPECTED so the caller still sees a failure. Every other kind falls through to
        // E_UNEXPECTED after recording its text.
        return FAILED(E.ErrorCode()) ? E.ErrorCode() : E_UNEXPECTED;
    } catch (const Exception& E) {
        SetErrorInfoText(E.Message());
    } catch (const std::exception& E) {
        SetErrorInfoText(QString::fromUtf8(E.what()));
    } catch (...) {
        SetErrorInfoText(QStringLiteral("Unknown exception"));
    }
    return E_UNEXPECTED;
}

// ---------------------------------------------------------------------------
// Descriptions.

QString ComTypeName(TComType Type) {
    // Type names as an interface description spells them; a value outside the enumeration gives an
    // empty string.
    switch (Type) {
    case TComType::None: return QStringLiteral("void");
    case TComType::String: return QStringLiteral("BSTR");
    case TComType::Variant: return QStringLiteral("VARIANT");
    case TComType::Boolean: return QStringLiteral("VARIANT_BOOL");
    case TComType::Integer: return QStringLiteral("long");
    case TComType::Double: return QStringLiteral("double");
    case TComType::Interface: return QStringLiteral("interface");
    case TComType::Smallint: return QStringLiteral("short");
    case TComType::Byte: return QStringLiteral("unsigned char");
    case TComType::Single: return QStringLiteral("float");
    case TComType::Currency: return QStringLiteral("CURRENCY");
    case TComType::Date: return QStringLiteral("DATE");
    case TComType::Guid: return QStringLiteral("GUID");
    }
    return QString();
}

TInterfaceDesc NewDispInterfaceDesc(const QString& Name, const QUuid& IID, const QString& Help) {
    TInterfaceDesc D;
    D.Name = Name;
    D.IID = IID;
    D.Help = Help;
    struct Base {
        const char* Name;
        qint32 Id;
    };
    // Seven inherited entries fill Funcs[0] to Funcs[6]; MemberIdOf, Find and MaxOwnMemberId start
    // at index 7, so these names and ids are never bound late.
    static constexpr Base Inherited[] = {{"QueryInterface", 0x60000000}, {"AddRef", 0x60000001},
                                         {"Release", 0x60000002},        {"GetTypeInfoCount", 0x60010000},
                                         {"GetTypeInfo", 0x60010001},    {"GetIDsOfNames", 0x60010002},
                                         {"Invoke", 0x60010003}};
    for (const Base& B : Inherited) {
        TFuncDesc F;
        F.Name = QString::fromLatin1(B.Name);
        F.MemberId = B.Id;
        F.InvKind = DISPATCH_METHOD;
        D.Funcs.push_back(F);
    }
    return D;
}

// Case-insensitive, and the first own member with the name wins; -1 for an unknown name, which
// ZGetIDsOfNames turns into DISP_E_UNKNOWNNAME.
qint32 TInterfaceDesc::MemberIdOf(const QString& Name) const {
    for (std::size_t I = 7; I < Funcs.size(); ++I)
        if (Funcs[I].Name.compare(Name, Qt::CaseInsensitive) == 0)
            return Funcs[I].MemberId;
    return -1;
}

// A member matches when its id equals Id and its InvKind shares a bit with Flags. When Flags asks
// for a property get, a plain method is only remembered, so a getter with the same id later in the
// list wins; the first such method is the answer only when no other kind matches.
const TFuncDesc* TInterfaceDesc::Find(qint32 Id, quint16 Flags) const {
    const TFuncDesc* Method = nullptr;
    for (std::size_t I = 7; I < Funcs.size(); ++I) {
        const TFuncDesc& F = Funcs[I];
        if (F.MemberId != Id || (F.InvKind & Flags) == 0)
            continue;
        if (F.InvKind == DISPATCH_METHOD && (Flags & DISPATCH_PROPERTYGET)) {
            if (!Method)
                Method = &F;
            continue;
        }
        return &F;
    }
    return Method;
}

// Starts at 0, so an interface with no own members, or only negative ids, answers 0.
qint32 TInterfaceDesc::MaxOwnMemberId() const {
    qint32 Max = 0;
    for (std::size_t I = 7; I < Funcs.size(); ++I)
        Max = std::max(Max, Funcs[I].MemberId);
    return Max;
}

const TInterfaceDesc* TTypeLibDesc::Find(const QUuid& IID) const {
    for (const TInterfaceDesc* D : Interfaces)
        if (D->IID == IID)
            return D;
    return nullptr;
}

const QUuid& ITypeInfo::InterfaceId() {
    static const QUuid Id(QStringLiteral("{00020401-0000-0000-C000-000000000046}"));
    return Id;
}

// Index counts over the whole Funcs list, the inherited entries included; a negative or too large
// index gives nullptr.
const TFuncDesc* ITypeInfo::FuncDesc(int Index) const {
    const auto& F = Desc().Funcs;
    return Index >= 0 && Index < static_cast<int>(F.size()) ? &F[static_cast<std::size_t>(Index)] : nullptr;
}

namespace {
// Its reference count is fixed at 1: TypeInfoOf's cache owns it. It keeps a reference to the
// description, which must outlive it.
class TStaticTypeInfo final : public ITypeInfo {
public:
    explicit TStaticTypeInfo(const TInterfaceDesc& D) : FDesc(D) {}
    HRESULT QueryInterface(const QUuid& IID, void** Obj) override {
        if (!Obj)
            return E_POINTER;
        if (IID == IID_IUnknown || IID == ITypeInfo::InterfaceId()) {
            *Obj = static_cast<ITypeInfo*>(this);
            return S_OK;
        }
        *Obj = nullptr;
        return E_NOINTERFACE;
    }
    int _AddRef() override { return 1; }
    int _Release() override { return 1; }
    const TInterfaceDesc& Desc() const override { return FDesc; }

private:
    const TInterfaceDesc& FDesc;
};
}  // namespace

// One info per description address, made on first request and kept until exit; the mutex guards
// the hash. Two equal descriptions at different addresses get two infos.
ITypeInfo* TypeInfoOf(const TInterfaceDesc& Desc) {
    static std::mutex Lock;
    static QHash<const TInterfaceDesc*, std::shared_ptr<TStaticTypeInfo>> Infos;
    std::lock_guard<std::mutex> Guard(Lock);
    auto& Slot = Infos[&Desc];
    if (!Slot)
        Slot = std::make_shared<TStaticTypeInfo>(Desc);
    return Slot.get();
}

// ---------------------------------------------------------------------------
// Dispatch.

HRESULT ZGetIDsOfNames(const TInterfaceDesc& Desc, const QStringList& Names, qint32* DispIds) {
    // DispIds needs room for one id per name. Names[0] is the member; parameter names always get
    // -1. Example: {"Foo", "x"} with Foo known gives {Foo's id, -1} and DISP_E_UNKNOWNNAME.
    if (!DispIds)
        return E_POINTER;
    if (Names.isEmpty())
        return DISP_E_UNKNOWNNAME;
    HRESULT Hr = S_OK;
    const qint32 Id = Desc.MemberIdOf(Names[0]);
    DispIds[0] = Id;
    if (Id == -1)
        Hr = DISP_E_UNKNOWNNAME;
    // Parameter names are not described: they are unknown.
    for (qsizetype I = 1; I < Names.size(); ++I) {
        DispIds[I] = -1;
        Hr = DISP_E_UNKNOWNNAME;
    }
    return Hr;
}

HRESULT ZInvoke(const TInterfaceDesc& Desc, IUnknown* Intf, qint32 DispId, quint16 Flags,
                const std::vector<Variant>& Args, Variant* Result, TExcepInfo* ExcepInfo) {
    if (const HRESULT Hr = ComCheckThread(); FAILED(Hr))
        return Hr;
    // Cleared before the lookup, so any failing call leaves an empty Variant in Result.
    if (Result)
        *Result = Variant();
    const TFuncDesc* F = Desc.Find(DispId, Flags);
    if (!F || !F->Stub)
        return DISP_E_MEMBERNOTFOUND;
    const auto Count = static_cast<int>(Args.size());
    // Too many or too few arguments: a wrong count, for every kind of member.
    if (Count > static_cast<int>(F->Params.size()) || Count < F->RequiredParams)
        return DISP_E_BADPARAMCOUNT;
    ClearErrorInfo();
    const HRESULT Hr = F->Stub(Intf, Args, Result);
    // These codes are answered as they are; any other failure is wrapped as DISP_E_EXCEPTION with
    // the stub's code in scode and the thread's text, empty when none was set.
    if (SUCCEEDED(Hr) || Hr == DISP_E_TYPEMISMATCH || Hr == RPC_E_WRONG_THREAD)
        return Hr;
    if (ExcepInfo) {
        ExcepInfo->scode = Hr;
        QString Text;
        GetErrorInfoText(Text);
        ExcepInfo->Description = Text;
    }
    return DISP_E_EXCEPTION;
}

// On DISP_E_EXCEPTION the stub's own code and text from ExcepInfo are raised; other failures get
// the generic "OLE error" text.
Variant ZDispInvoke(IDispatch* Disp, qint32 DispId, quint16 Flags, const std::vector<Variant>& Args) {
    if (!Disp)
        throw EOleSysError(QStringLiteral("Invalid pointer"), E_POINTER);
    Variant Result;
    TExcepInfo Info;
    const HRESULT Hr = Disp->Invoke(DispId, Flags, Args, &Result, &Info);
    if (Hr == DISP_E_EXCEPTION)
        throw EOleSysError(Info.Description, Info.scode);
    if (FAILED(Hr))
        throw EOleSysError(QStringLiteral("OLE error %1").arg(HResultText(Hr)), Hr);
    return Result;
}

// The name is resolved on every call, then invoked by id; an unknown name raises with the code
// GetIDsOfNames answered.
Variant ZDispCall(IDispatch* Disp, const QString& Name, quint16 Flags, const std::vector<Variant>& Args) {
    if (!Disp)
        throw EOleSysError(QStringLiteral("Invalid pointer"), E_POINTER);
    qint32 Id = -1;
    const HRESULT Hr = Disp->GetIDsOfNames(QStringList{Name}, &Id);
    if (FAILED(Hr))
        throw EOleSysError(QStringLiteral("Unknown name: %1").arg(Name), Hr);
    return ZDispInvoke(Disp, Id, Flags, Args);
}
