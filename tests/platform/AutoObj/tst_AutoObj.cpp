// Tests of the COM-like layer: interface pointers, the safecall frame,
// description-driven dispatch, automation objects and their factory, the
// server's object count, and activation failures.
#include "AutoObj.h"
#include "Zorbels3_TLB.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A small dual interface of the test's own.
class ICounter : public IDispatch {
public:
    static const QUuid& InterfaceId() {
        static const QUuid Id(QStringLiteral("{6B1E0001-0000-4000-8000-000000000001}"));
        return Id;
    }
    // Built once on first use. It lists the dispatch entries that Invoke and GetIDsOfNames resolve
    // for this interface.
    static const TInterfaceDesc& Description();
    virtual HRESULT get_Value(qint32* Value) = 0;
    virtual HRESULT put_Value(qint32 Value) = 0;
    virtual HRESULT get_Text(QString* Value) = 0;
    virtual HRESULT raw_Check(qint16 Flag, const QString& Text, double Factor, qint32* Result) = 0;
    virtual HRESULT raw_Fail(qint32 Kind) = 0;
    // short, DATE, unsigned char and GUID values.
    virtual HRESULT get_Qty(qint16* Value) = 0;
    virtual HRESULT put_Qty(qint16 Value) = 0;
    virtual HRESULT get_When(double* Value) = 0;
    virtual HRESULT raw_Mix(quint8 Byte, const QUuid& Id, qint16* Result) = 0;

protected:
    ~ICounter() = default;
};

const TInterfaceDesc& ICounter::Description() {
    static const TInterfaceDesc D = [] {
        TInterfaceDesc R = NewDispInterfaceDesc(QStringLiteral("ICounter"), InterfaceId());
        using I = ICounter;
        // A get entry and a put entry share name and id 1, and the dispatch flag tells them apart;
        // Text has a get entry only, so a put on id 2 finds no member.
        R.Funcs.push_back(ZFunc<&I::get_Value>(QStringLiteral("Value"), 1, DISPATCH_PROPERTYGET));
        R.Funcs.push_back(ZFunc<&I::put_Value>(QStringLiteral("Value"), 1, DISPATCH_PROPERTYPUT));
        R.Funcs.push_back(ZFunc<&I::get_Text>(QStringLiteral("Text"), 2, DISPATCH_PROPERTYGET));
        // With the trailing 1, Check can be called with two arguments, and Factor then gets its
        // zero value (see the call that expects 30).
        R.Funcs.push_back(ZFunc<&I::raw_Check>(QStringLiteral("Check"), 3, DISPATCH_METHOD, 1));
        R.Funcs.push_back(ZFunc<&I::raw_Fail>(QStringLiteral("Fail"), 4, DISPATCH_METHOD));
        // Smallint makes dispatch treat the qint16 as a number with a range check, not as a
        // boolean.
        R.Funcs.push_back(ZFunc<&I::get_Qty, TComType::Smallint>(QStringLiteral("Qty"), 5, DISPATCH_PROPERTYGET));
        R.Funcs.push_back(ZFunc<&I::put_Qty, TComType::Smallint>(QStringLiteral("Qty"), 5, DISPATCH_PROPERTYPUT));
        R.Funcs.push_back(ZFunc<&I::get_When, TComType::Date>(QStringLiteral("When"), 6, DISPATCH_PROPERTYGET));
        // The third type, Boolean, is Mix's result type, so a qint16 result of -1 reaches a
        // late-bound caller as a varBoolean true.
        R.Funcs.push_back(ZFunc<&I::raw_Mix, TComType::Byte, TComType::Guid, TComType::Boolean>(
            QStringLiteral("Mix"), 7, DISPATCH_METHOD));
        return R;
    }();
    return D;
}

// Counts TCounter destructions, including those of TTwinCounter, which derives from it.
int Destroyed = 0;
// When set, the next TCounter made fails in Initialize before the inherited initialisation runs.
bool FailInitialize = false;

class TCounter : public TAutoImpl<TAutoObject, ICounter> {
    Z_DECLARE_CLASS(TCounter, TAutoObject)
public:
    qint32 FValue = 0;
    void Initialize() override {
        if (FailInitialize)
            throw EOleSysError(QStringLiteral("no init"), E_FAIL);
        Inherited::Initialize();
    }
    HRESULT get_Value(qint32* Value) override {
        // SafeCallResult stores the lambda's value through the out pointer and turns any exception
        // into an HRESULT; a null out pointer gives E_POINTER (see SafeCallCodesAndResults).
        return SafeCallResult(Value, [&] { return FValue; });
    }
    HRESULT put_Value(qint32 Value) override {
        return SafeCall([&] { FValue = Value; });
    }
    HRESULT get_Text(QString* Value) override {
        // Always throws, so the tests see how a failed string getter leaves its out value:
        // cleared.
        return SafeCallResult(Value, [&]() -> QString { throw EListError(QStringLiteral("no text")); });
    }
    HRESULT raw_Check(qint16 Flag, const QString& Text, double Factor, qint32* Result) override {
        // Worked example: Flag true, Text "ab", Factor 5 gives 1000 + 2*10 + 5 = 1025; Flag 0,
        // "abc", Factor 0 gives 30.
        return SafeCallResult(Result, [&] { return qint32((Flag ? 1000 : 0) + Text.size() * 10 + Factor); });
    }
    qint16 FQty = 0;
    HRESULT get_Qty(qint16* Value) override {
        return SafeCallResult(Value, [&] { return FQty; });
    }
    HRESULT put_Qty(qint16 Value) override {
        return SafeCall([&] { FQty = Value; });
    }
    HRESULT get_When(double* Value) override {
        // A constant, so a late-bound get shows only the type conversion to a date.
        return SafeCallResult(Value, [&] { return 2.5; });
    }
    HRESULT raw_Mix(quint8 Byte, const QUuid& Id, qint16* Result) override {
        // -1 is returned only for byte 200 with a non-null GUID; any other input gives 0.
        return SafeCallResult(Result, [&] { return qint16(Byte == 200 && !Id.isNull() ? -1 : 0); });
    }
    HRESULT raw_Fail(qint32 Kind) override {
        // Each Kind shows a different exception reaching SafeCall. The tests expect only case 0's
        // error code to pass through; the success code in case 1, the EAbort in case 2 and the
        // standard exception all become E_UNEXPECTED.
        return SafeCall([&] {
            switch (Kind) {
            case 0: throw EOleSysError(QStringLiteral("ole"), E_POINTER);
            case 1: throw EOleSysError(QStringLiteral("success code"), S_FALSE);
            case 2: Abort();
            default: throw std::runtime_error("std");
            }
        });
    }

protected:
    TCounter() = default;
    // Construction and destruction are protected, so objects come from the record or the factory
    // and end through reference counting.
    ~TCounter() override { ++Destroyed; }
};
Z_IMPLEMENT_CLASS(TCounter) {}

// A second dual interface whose member ids clash with ICounter's.
class ITwin : public IDispatch {
public:
    static const QUuid& InterfaceId() {
        static const QUuid Id(QStringLiteral("{6B1E0003-0000-4000-8000-000000000003}"));
        return Id;
    }
    static const TInterfaceDesc& Description() {
        static const TInterfaceDesc D = [] {
            TInterfaceDesc R = NewDispInterfaceDesc(QStringLiteral("ITwin"), InterfaceId());
            // Id 1 here is Twin, while in ICounter's description id 1 is Value.
            R.Funcs.push_back(ZFunc<&ITwin::get_Twin>(QStringLiteral("Twin"), 1, DISPATCH_PROPERTYGET));
            return R;
        }();
        return D;
    }
    virtual HRESULT get_Twin(qint32* Value) = 0;

protected:
    ~ITwin() = default;
};

// A counter that also implements ITwin (its default interface).
class TTwinCounter : public TAutoImpl<TCounter, ITwin> {
    Z_DECLARE_CLASS(TTwinCounter, TCounter)
public:
    HRESULT get_Twin(qint32* Value) override {
        return SafeCallResult(Value, [&] { return qint32(77); });
    }

protected:
    TTwinCounter() = default;
    ~TTwinCounter() override = default;
};
Z_IMPLEMENT_CLASS(TTwinCounter) {}

const QUuid CLASS_Counter(QStringLiteral("{6B1E0002-0000-4000-8000-000000000002}"));

TAutoObjectFactory& CounterFactory() {
    // Created once on first call and bound to the server, the TCounter record, the class id and
    // the name "Counter"; ProgID and UpdateRegistry are read from this same factory.
    static TAutoObjectFactory F(ComServer(), &TCounter::ClassInfo(), CLASS_Counter, QStringLiteral("Counter"));
    return F;
}

ZComPtr<ICounter> NewCounter() {
    ZComPtr<ICounter> C;
    // EXPECT is used instead of ASSERT because this helper returns a value. On failure C stays
    // empty, which callers can check.
    EXPECT_EQ(CounterFactory().CreateInstance(ICounter::InterfaceId(), reinterpret_cast<void**>(C.Put())), S_OK);
    return C;
}

// Reads the error text left by the last failed safecall; the boolean answer is ignored here.
QString ErrorText() {
    QString T;
    GetErrorInfoText(T);
    return T;
}

TEST(AutoObj, ReferenceCountingAndServerCount) {
    // Other tests may still hold objects, so counts are compared relative to this starting value.
    const int Before = ComServer().ObjectCount();
    Destroyed = 0;
    {
        ZComPtr<ICounter> C = NewCounter();
        ASSERT_TRUE(C);
        EXPECT_EQ(ComServer().ObjectCount(), Before + 1);
        // S_OK is expected only if the count would be zero, which cannot happen with this object
        // alive.
        EXPECT_EQ(ComServer().CanUnloadNow(), Before + 1 == 0 ? S_OK : S_FALSE);
        ZComPtr<IUnknown> U1 = C.As<IUnknown>();
        ZComPtr<IDispatch> D = C.As<IDispatch>();
        EXPECT_EQ(U1.Get(), D.As<IUnknown>().Get());
        ZComPtr<ICounter> Copy = C;
        // Four holders: C, U1, D and Copy. The temporary made on the line above has already
        // released its reference.
        EXPECT_EQ(dynamic_cast<TCounter*>(C.Get())->RefCount(), 4);
    }
    // Leaving the block drops all four references, so the object is destroyed exactly once and the
    // server count returns to its start.
    EXPECT_EQ(Destroyed, 1);
    EXPECT_EQ(ComServer().ObjectCount(), Before);

    // A failing initialization answers its code and leaves no object.
    FailInitialize = true;
    // Preset to a non-null value so the check below shows that the factory clears the out pointer
    // on failure.
    void* Obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(CounterFactory().CreateInstance(ICounter::InterfaceId(), &Obj), E_FAIL);
    FailInitialize = false;
    EXPECT_EQ(Obj, nullptr);
    EXPECT_EQ(ErrorText(), QStringLiteral("no init"));
    // The object was constructed and then destroyed after Initialize threw, so the counter still
    // rises to 2.
    EXPECT_EQ(Destroyed, 2);
    EXPECT_EQ(ComServer().ObjectCount(), Before);
}

TEST(AutoObj, SafeCallCodesAndResults) {
    ZComPtr<ICounter> C = NewCounter();
    const std::pair<qint32, HRESULT> Cases[] = {{0, E_POINTER}, {1, E_UNEXPECTED}, {2, E_UNEXPECTED}, {3, E_UNEXPECTED}};
    for (const auto& [Kind, Code] : Cases)
        EXPECT_EQ(C->raw_Fail(Kind), Code) << Kind;
    // The error info holds the text of the last failure, the standard exception in the default
    // case.
    EXPECT_EQ(ErrorText(), QStringLiteral("std"));

    // A string result is cleared; an integer result is left as set.
    QString Text = QStringLiteral("preset");
    EXPECT_EQ(C->get_Text(&Text), E_UNEXPECTED);
    // Cleared even though the getter never reached the assignment.
    EXPECT_EQ(Text, QString());
    EXPECT_EQ(ErrorText(), QStringLiteral("no text"));
    EXPECT_EQ(C->get_Value(nullptr), E_POINTER);
    EXPECT_EQ(C->put_Value(7), S_OK);
    // No error text is left to read after the successful put.
    EXPECT_FALSE(GetErrorInfoText(Text));
}

// Each interface pointer of an object with two dual interfaces binds late
// by its own description.
TEST(AutoObj, EachInterfaceDispatchesByItsOwnDescription) {
    // Made through the record and initialised with Create, not through the factory.
    TTwinCounter* Obj = NewInstanceOf<TTwinCounter>();
    Obj->Create();
    // ITwin is TTwinCounter's default interface, and the ICounter pointer is obtained by querying
    // it.
    ZComPtr<ITwin> Twin(static_cast<ITwin*>(Obj));
    ZComPtr<ICounter> Counter = Twin.As<ICounter>();
    ASSERT_TRUE(Counter);
    ASSERT_EQ(Counter->put_Value(5), S_OK);
    Variant R;
    TExcepInfo Info;
    // Both interfaces use id 1, and each pointer resolves it through its own description: 77 from
    // ITwin, 5 from ICounter.
    EXPECT_EQ(Twin->Invoke(1, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    EXPECT_EQ(R.ToInteger(), 77);
    EXPECT_EQ(Counter->Invoke(1, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    EXPECT_EQ(R.ToInteger(), 5);
    qint32 Id = 0;
    EXPECT_EQ(Counter->GetIDsOfNames({QStringLiteral("Check")}, &Id), S_OK);
    // Check exists only in ICounter's description.
    EXPECT_EQ(Twin->GetIDsOfNames({QStringLiteral("Check")}, &Id), DISP_E_UNKNOWNNAME);
    // A late-bound client given the ICounter pointer in a variant keeps it.
    struct TClient : TZDispClient {
        using TZDispClient::DispOf;
    };
    // DispOf keeps the ICounter pointer it was given, instead of switching to the default ITwin,
    // so id 1 still reads 5.
    const ZComPtr<IDispatch> D = TClient::DispOf(Variant(static_cast<IInterface*>(Counter.Get()), true));
    ASSERT_TRUE(D);
    EXPECT_EQ(D->Invoke(1, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    EXPECT_EQ(R.ToInteger(), 5);
    ITypeInfo* TI = nullptr;
    // The type info also follows the pointer: each one reports its own interface's name.
    ASSERT_EQ(Counter->GetTypeInfo(0, &TI), S_OK);
    EXPECT_EQ(TI->Desc().Name, QStringLiteral("ICounter"));
    ASSERT_EQ(Twin->GetTypeInfo(0, &TI), S_OK);
    EXPECT_EQ(TI->Desc().Name, QStringLiteral("ITwin"));
}

TEST(AutoObj, DispatchConvertsArguments) {
    ZComPtr<ICounter> C = NewCounter();
    qint32 Ids[2] = {0, 0};
    // Name lookup ignores case: "cHeCk" resolves to Check's id 3.
    EXPECT_EQ(C->GetIDsOfNames({QStringLiteral("cHeCk")}, Ids), S_OK);
    EXPECT_EQ(Ids[0], 3);
    // A second name would be a parameter name, and it is not resolved here.
    EXPECT_EQ(C->GetIDsOfNames({QStringLiteral("Check"), QStringLiteral("Flag")}, Ids), DISP_E_UNKNOWNNAME);

    Variant R;
    TExcepInfo Info;
    // true becomes Flag 1, "ab" has size 2, and the string "5" is converted to the double 5, so
    // the result is 1000 + 20 + 5 = 1025, typed as an integer.
    EXPECT_EQ(C->Invoke(3, DISPATCH_METHOD, {Variant(true), Variant(QStringLiteral("ab")), Variant(QStringLiteral("5"))},
                        &R, &Info),
              S_OK);
    EXPECT_EQ(R.VarType(), varInteger);
    EXPECT_EQ(R.ToInteger(), 1025);
    // The optional last argument left out: its zero value.
    EXPECT_EQ(C->Invoke(3, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant(0), Variant::FromOleStr("abc")}, &R, &Info),
              S_OK);
    // Only two arguments are passed, so Factor is 0 and the result is 0 + 3*10 + 0 = 30. Combined
    // method and get flags are also accepted.
    EXPECT_EQ(R.ToInteger(), 30);
    // One argument is fewer than the two Check needs.
    EXPECT_EQ(C->Invoke(3, DISPATCH_METHOD, {Variant(1)}, &R, &Info), DISP_E_BADPARAMCOUNT);
    // Null cannot be converted to the qint16 Flag.
    EXPECT_EQ(C->Invoke(3, DISPATCH_METHOD, {Variant::Null(), Variant(1), Variant(1)}, &R, &Info),
              DISP_E_TYPEMISMATCH);

    // 41.6 converted to the qint32 Value rounds to 42.
    EXPECT_EQ(C->Invoke(1, DISPATCH_PROPERTYPUT, {Variant(41.6)}, nullptr, &Info), S_OK);
    EXPECT_EQ(C->Invoke(1, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    EXPECT_EQ(R.ToInteger(), 42);
    // The getter's exception comes back as DISP_E_EXCEPTION, and its code and text are copied into
    // Info.
    EXPECT_EQ(C->Invoke(2, DISPATCH_PROPERTYGET, {}, &R, &Info), DISP_E_EXCEPTION);
    EXPECT_EQ(Info.scode, E_UNEXPECTED);
    EXPECT_EQ(Info.Description, QStringLiteral("no text"));
    // Text has only a get entry.
    EXPECT_EQ(C->Invoke(2, DISPATCH_PROPERTYPUT, {Variant(1)}, nullptr, &Info), DISP_E_MEMBERNOTFOUND);

    // short is a number (not a VARIANT_BOOL), checked against its range;
    // DATE a date; unsigned char and GUID arguments converted.
    EXPECT_EQ(C->Invoke(5, DISPATCH_PROPERTYPUT, {Variant(1234)}, nullptr, &Info), S_OK);
    EXPECT_EQ(C->Invoke(5, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    EXPECT_EQ(R.VarType(), varSmallint);
    EXPECT_EQ(R.ToInteger(), 1234);
    // 70000 is outside the Smallint range.
    EXPECT_EQ(C->Invoke(5, DISPATCH_PROPERTYPUT, {Variant(70000)}, nullptr, &Info), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(C->Invoke(6, DISPATCH_PROPERTYGET, {}, &R, &Info), S_OK);
    // When was declared as a Date, so the double 2.5 comes back as a date variant.
    EXPECT_EQ(R.VarType(), varDate);
    // 200 fits a byte and the text parses as a GUID, so Mix returns -1, seen as a true boolean.
    EXPECT_EQ(C->Invoke(7, DISPATCH_METHOD, {Variant(200), Variant::FromOleStr(QStringLiteral("{6B1E0002-0000-4000-8000-000000000002}"))}, &R, &Info), S_OK);
    EXPECT_EQ(R.VarType(), varBoolean);
    EXPECT_TRUE(R.ToBoolean());
    // 256 is one more than a byte can hold.
    EXPECT_EQ(C->Invoke(7, DISPATCH_METHOD, {Variant(256), Variant::FromOleStr(QStringLiteral("{6B1E0002-0000-4000-8000-000000000002}"))}, &R, &Info), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(C->Invoke(7, DISPATCH_METHOD, {Variant(1), Variant::FromOleStr(QStringLiteral("no guid"))}, &R, &Info), DISP_E_TYPEMISMATCH);
    const TInterfaceDesc& D = ICounter::Description();
    // Of the nine entries, index size-4 is get_Qty, whose result is reported as short; the last
    // entry is Mix, whose second parameter is the GUID.
    EXPECT_EQ(ComTypeName(D.Funcs[D.Funcs.size() - 4].Result.Type), QStringLiteral("short"));
    EXPECT_EQ(ComTypeName(D.Funcs.back().Params[1].Type), QStringLiteral("GUID"));

    // The client helper raises with the member's code and text.
    try {
        // ZDispCall resolves "Fail" by name and raises the member's failure as EOleSysError with
        // its code and text.
        ZDispCall(C.As<IDispatch>().Get(), QStringLiteral("Fail"), DISPATCH_METHOD, {Variant(0)});
        ADD_FAILURE();
    } catch (const EOleSysError& E) {
        EXPECT_EQ(E.ErrorCode(), E_POINTER);
        EXPECT_EQ(E.Message(), QStringLiteral("ole"));
    }
}

TEST(AutoObj, ActivationFailures) {
    QTemporaryDir Dir;
    // The registry store is redirected to a temporary directory and restored at the end of the
    // test.
    const QByteArray Saved = qgetenv("ZORBELS_REGISTRY_DIR");
    qputenv("ZORBELS_REGISTRY_DIR", Dir.path().toLocal8Bit());
    void* Obj = nullptr;
    // A freshly generated id has never been registered.
    const QUuid Unknown = QUuid::createUuid();
    EXPECT_EQ(CoCreateInstance(Unknown, IID_IUnknown, &Obj), REGDB_E_CLASSNOTREG);
    QUuid Id;
    EXPECT_EQ(CLSIDFromProgID(QStringLiteral("No.Such"), Id), REGDB_E_CLASSNOTREG);
    try {
        CreateOleObject(QStringLiteral("No.Such"));
        ADD_FAILURE();
    } catch (const EOleSysError& E) {
        EXPECT_EQ(E.ErrorCode(), REGDB_E_CLASSNOTREG);
    }

    // Registration writes the Windows key paths.
    CounterFactory().UpdateRegistry(true);
    QString Value;
    // The in-process key of the class records the threading model.
    EXPECT_EQ(ComRegistryRead(QStringLiteral("CLSID\\%1\\InprocServer32").arg(GuidToString(CLASS_Counter)),
                              QStringLiteral("ThreadingModel"), Value),
              S_OK);
    EXPECT_EQ(Value, QStringLiteral("Apartment"));
    // The ProgID written by the factory resolves back to the class id.
    EXPECT_EQ(CLSIDFromProgID(CounterFactory().ProgID(), Id), S_OK);
    EXPECT_EQ(Id, CLASS_Counter);

    // A library path that is no library, one without the entry point, one missing.
    const QString Key = QStringLiteral("CLSID\\%1\\InprocServer32").arg(GuidToString(CLASS_Counter));
    // A file with text content and a library suffix.
    const QString Text = Dir.filePath(QStringLiteral("text.so"));
    QFile F(Text);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.write("not a library");
    F.close();
    const QString Packages = qEnvironmentVariable("ZORBELS_TEST_PACKAGES");
    const std::pair<QString, HRESULT> Cases[] = {
        {Text, CO_E_ERRORINDLL},
        {Packages + QStringLiteral("/notapackage.so"), CO_E_ERRORINDLL},  // no entry points
        {Packages + QStringLiteral("/testbadinit.so"), CO_E_ERRORINDLL},  // initialization fails
        {Packages + QStringLiteral("/testempty.so"), CO_E_ERRORINDLL},    // no DllGetClassObject
        {Dir.filePath(QStringLiteral("missing.so")), E_MOD_NOT_FOUND},
    };
    for (const auto& [Path, Code] : Cases) {
        // Each case points the key's default value at a different path, then tries activation.
        ASSERT_EQ(ComRegistryUpdate({{Key, QString(), Path}}), S_OK);
        EXPECT_EQ(CoCreateInstance(CLASS_Counter, IID_IUnknown, &Obj), Code) << Path.toStdString();
        // A failed activation leaves the out pointer null.
        EXPECT_EQ(Obj, nullptr);
    }

    // An unreadable store.
    ASSERT_TRUE(QFile::remove(ComRegistryFile()));
    // With the store file replaced by a directory, reads, ProgID lookups and updates all fail with
    // REGDB_E_READREGDB.
    ASSERT_TRUE(QDir().mkdir(ComRegistryFile()));
    EXPECT_EQ(CoCreateInstance(CLASS_Counter, IID_IUnknown, &Obj), REGDB_E_READREGDB);
    EXPECT_EQ(CLSIDFromProgID(CounterFactory().ProgID(), Id), REGDB_E_READREGDB);
    EXPECT_EQ(ComRegistryUpdate({{Key, QString(), Text}}), REGDB_E_READREGDB);
    qputenv("ZORBELS_REGISTRY_DIR", Saved);
}

TEST(AutoObj, ResultTexts) {
    // Codes are formatted as 0x followed by eight hex digits. S_FALSE is a success code, so FAILED
    // is false for it, while OleCheck throws on a failure code.
    EXPECT_EQ(HResultText(REGDB_E_CLASSNOTREG), QStringLiteral("0x80040154"));
    EXPECT_EQ(HResultText(S_FALSE), QStringLiteral("0x00000001"));
    EXPECT_FALSE(FAILED(S_FALSE));
    EXPECT_TRUE(FAILED(E_NOINTERFACE));
    EXPECT_THROW(OleCheck(E_FAIL), EOleSysError);
}

}  // namespace
