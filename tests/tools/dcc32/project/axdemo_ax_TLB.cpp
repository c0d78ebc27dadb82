// axdemo_ax_TLB.cpp - nothing to initialize.
#include "axdemo_ax_TLB.h"
