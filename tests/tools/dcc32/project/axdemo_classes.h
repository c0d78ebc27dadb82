// axdemo_classes.h - the model of the server library test: one class.
#pragma once

#include "Z_Base.h"

class TThing : public TZorbel {
    Z_DECLARE_CLASS(TThing, TZorbel)
public:
    // The name the server library serves this model under (defined in the
    // package: the server calls into it).
    static QString ServerName();

protected:
    TThing() = default;
    ~TThing() override = default;
};
