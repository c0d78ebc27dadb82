// Z_BDE.cpp - the class records of the base package Zorbels5_bde.
#include "Z_BDE.h"

Z_IMPLEMENT_CLASS(TBDEZorbel) {}
Z_IMPLEMENT_CLASS(TBDEZorbelList) {}
