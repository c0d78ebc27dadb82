// AxTestServer.h - what the hand-written automation server libraries of the
// tests share: object and list wrappers over a model class, and a macro for
// a served class of their own (its own class record, nothing else).
#pragma once

#include "Z_System.h"
#include "Zorbels_Impl.h"

// An object wrapper of model class C: a valid key fetches the stored object
// through the system object, anything else makes a new one.
template<class C>
class TIModelZorbel : public TIZorbel {
public:
    TZorbel* _CreateZorbel(const Variant& Key) override {
        if (KeyValid(Key))
            return ZorbelSystem()->GetZorbel(&C::ClassInfo(), Key);
        return NewZorbel(&C::ClassInfo());
    }

protected:
    TIModelZorbel() = default;
    ~TIModelZorbel() override = default;
};

// A list wrapper over a new list of list class L (no item class, no parent)
// that reads all its rows at once.
template<class L>
class TIModelList : public TIZorbelList {
public:
    TZorbelList* _CreateZorbelList() override {
        TZorbelList* List = NewZorbelList(&L::ClassInfo(), nullptr, nullptr);
        List->SetReadAhead(false);
        return List;
    }

protected:
    TIModelList() = default;
    ~TIModelList() override = default;
};

// Class Name derived from Base with a class record of its own.
#define Z_AX_TEST_CLASS(Name, Base)         \
    class Name : public Base {              \
        Z_DECLARE_CLASS(Name, Base)         \
    protected:                              \
        Name() = default;                   \
        ~Name() override = default;         \
    };                                      \
    Z_IMPLEMENT_CLASS(Name) {}
