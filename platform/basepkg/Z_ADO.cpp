// Z_ADO.cpp - the class records of the base package Zorbels5_ado.
#include "Z_ADO.h"

Z_IMPLEMENT_CLASS(TADOZorbel) {}
Z_IMPLEMENT_CLASS(TADOZorbelList) {}
