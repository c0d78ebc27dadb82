// Z_ADO.h (test stand-in) - the base package's classes, until it lands.
#pragma once

#include "Z_Database.h"

class TADOZorbel : public TDBZorbel {
    Z_DECLARE_CLASS(TADOZorbel, TDBZorbel)
protected:
    TADOZorbel() = default;
    ~TADOZorbel() override = default;
};

class TADOZorbelList : public TDBZorbelList {
    Z_DECLARE_CLASS(TADOZorbelList, TDBZorbelList)
protected:
    TADOZorbelList() = default;
    ~TADOZorbelList() override = default;
};
