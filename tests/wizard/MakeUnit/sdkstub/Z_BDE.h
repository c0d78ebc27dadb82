// Z_BDE.h (test stand-in) - the base package's classes, until it lands.
#pragma once

#include "Z_Database.h"

class TBDEZorbel : public TDBZorbel {
    Z_DECLARE_CLASS(TBDEZorbel, TDBZorbel)
protected:
    TBDEZorbel() = default;
    ~TBDEZorbel() override = default;
};

class TBDEZorbelList : public TDBZorbelList {
    Z_DECLARE_CLASS(TBDEZorbelList, TDBZorbelList)
protected:
    TBDEZorbelList() = default;
    ~TBDEZorbelList() override = default;
};
