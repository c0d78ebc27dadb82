// axdemo_classes.cpp - the model's unit: registers TThing (no list class).
#include "axdemo_classes.h"

#include "Z_DsgnIntf.h"

QString TThing::ServerName() { return QStringLiteral("axdemo_ax"); }

Z_IMPLEMENT_CLASS(TThing) {}

void axdemo_classes_Initialize() { ZRegisterClass({&TThing::ClassInfo()}, {nullptr}); }

void axdemo_classes_Finalize() { ZUnRegisterClass({&TThing::ClassInfo()}); }
